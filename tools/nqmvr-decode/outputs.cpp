#include "outputs.h"

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif


namespace nqmvr::decode {

OutputFile::~OutputFile() {
  if (f_) std::fclose(f_);
}

bool OutputFile::Open(const std::string& path, std::string& error) {
  path_ = path;
  if (path == "-") {
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    f_ = stdout;
    return true;
  }
  f_ = std::fopen(path.c_str(), "wb");
  if (!f_) {
    error = "cannot create '" + path + "': " + std::strerror(errno);
    return false;
  }
  return true;
}

bool OutputFile::Write(const void* data, size_t length) {
  if (!f_ || firstErrno_) return false;
  if (length && std::fwrite(data, 1, length, f_) != length) {
    firstErrno_ = errno ? errno : EIO;
    return false;
  }
  return true;
}

bool OutputFile::WriteAt(long offset, const void* data, size_t length) {
  if (!f_ || firstErrno_) return false;
  if (std::fseek(f_, offset, SEEK_SET) != 0) {
    firstErrno_ = errno ? errno : ESPIPE;
    return false;
  }
  return Write(data, length);
}

bool OutputFile::Close(std::string& error) {
  if (!f_) return true;
  if (std::fflush(f_) != 0 && !firstErrno_) firstErrno_ = errno ? errno : EIO;
  if (std::fclose(f_) != 0 && !firstErrno_) firstErrno_ = errno ? errno : EIO;
  f_ = nullptr;
  if (firstErrno_) {
    error = "cannot write '" + path_ + "': " + std::strerror(firstErrno_);
    return false;
  }
  return true;
}

bool ViewPicture(const DecodedFrame& f, PictureView& v) {
  const uint64_t w = f.format0, h = f.format1;
  if (!f.data || w == 0 || h == 0 || (w | h) & 1) return false;
  const uint64_t s = w * h;
  if (f.dataLength < s * 3 / 2) return false;
  v.lumaSize = size_t(s);
  v.chromaSize = size_t(s / 4);
  v.y = f.data;
  v.cr = f.data + s;
  v.cb = f.data + s + s / 4;
  return true;
}

bool Y4mWriter::Add(const DecodedFrame& f, const PictureView& v, bool& ended, std::string& note) {
  ended = false;
  if (ended_) return true;
  if (!started_) {
    width_ = f.format0;
    height_ = f.format1;
    const uint32_t rate = f.format2 ? f.format2 : 25;
    std::string header = "YUV4MPEG2 W" + std::to_string(width_) + " H" + std::to_string(height_) +
                         " F" + std::to_string(rate) + ":1 Ip A1:1 C420jpeg\n";
    if (!file_.Write(header.data(), header.size())) return false;
    started_ = true;
  } else if (f.format0 != width_ || f.format1 != height_) {
    ended_ = ended = true;
    note = "picture size changes from " + std::to_string(width_) + "x" + std::to_string(height_) +
           " to " + std::to_string(f.format0) + "x" + std::to_string(f.format1) + " at frame " +
           std::to_string(f.frameNumber) + "; '" + file_.path() + "' ends after " +
           std::to_string(pictures_) + " pictures";
    return true;
  }
  static const char kFrame[] = "FRAME\n";
  if (!file_.Write(kFrame, 6) || !file_.Write(v.y, v.lumaSize) || !file_.Write(v.cb, v.chromaSize) ||
      !file_.Write(v.cr, v.chromaSize))
    return false;
  ++pictures_;
  return true;
}

namespace {

void PutLe16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
void PutLe32(uint8_t* p, uint32_t v) {
  PutLe16(p, v);
  PutLe16(p + 2, v >> 16);
}

constexpr size_t kWavHeaderSize = 44;
// The RIFF sizes are 32 bits; data beyond that is not written.
constexpr uint64_t kMaxWavData = 0xFFFFFFFFull - 36 - 1;

}  // namespace

bool WavWriter::Open(const std::string& path, std::string& error) {
  if (!file_.Open(path, error)) return false;
  // Room for the header; its sizes are written at the end.
  uint8_t h[kWavHeaderSize];
  MakeHeader(h);
  if (file_.Write(h, sizeof h)) return true;
  file_.Close(error);
  return false;
}

void WavWriter::MakeHeader(uint8_t* h) const {
  const uint32_t data = uint32_t(dataBytes_);
  const uint32_t pad = data & 1;
  std::memcpy(h, "RIFF", 4);
  PutLe32(h + 4, 36 + data + pad);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  PutLe32(h + 16, 16);
  PutLe16(h + 20, 1);  // integer PCM
  PutLe16(h + 22, channels_);
  PutLe32(h + 24, sampleRate_);
  PutLe32(h + 28, sampleRate_ * channels_ * 2);
  PutLe16(h + 32, channels_ * 2);
  PutLe16(h + 34, 16);
  std::memcpy(h + 36, "data", 4);
  PutLe32(h + 40, data);
}

bool WavWriter::Add(const DecodedFrame& f, bool& ended, std::string& note) {
  ended = false;
  if (ended_) return true;
  if (!started_) {
    channels_ = f.format0;
    sampleRate_ = f.format2;
    started_ = true;
  } else if (f.format0 != channels_ || f.format2 != sampleRate_) {
    ended_ = ended = true;
    note = "sound changes from " + std::to_string(channels_) + " channel(s) at " +
           std::to_string(sampleRate_) + " Hz to " + std::to_string(f.format0) + " at " +
           std::to_string(f.format2) + " Hz; '" + file_.path() + "' ends there";
    return true;
  }
  if (dataBytes_ + f.dataLength > kMaxWavData) {
    ended_ = ended = true;
    note = "'" + file_.path() + "' reached the 4 GB limit of WAV; the sound after it is not written";
    return true;
  }
  if (!file_.Write(f.data, f.dataLength)) return false;
  dataBytes_ += f.dataLength;
  return true;
}

bool WavWriter::Close(std::string& error) {
  if (!file_.isOpen()) return true;
  if (dataBytes_ & 1) file_.Write("", 1);  // chunks are padded to an even size
  uint8_t h[kWavHeaderSize];
  MakeHeader(h);
  file_.WriteAt(0, h, sizeof h);
  return file_.Close(error);
}

}  // namespace nqmvr::decode
