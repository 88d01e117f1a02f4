// nqmvr-decode: decodes a stream file through the library's ten exports,
// as any caller would, into YUV4MPEG2 pictures, WAV sound and a per-frame
// MD5 list.
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "messages.h"
#include "nqmvr.h"
#include "options.h"
#include "outputs.h"
#include "packet_input.h"
#include "support/md5.h"

namespace nqmvr::decode {
namespace {

// The largest input buffer the parsers keep: a whole group of big pictures
// fits.
constexpr uint32_t kBufferSize = 0x500000;

void Say(const std::string& message) { std::fprintf(stderr, "nqmvr-decode: %s\n", message.c_str()); }

using Clock = std::chrono::steady_clock;

class Decoder {
 public:
  Decoder(NQ_MVR_Handle* handle, const Options& o) : h_(handle), o_(o) {}

  bool OpenOutputs() {
    std::string error;
    if (!o_.videoOut.empty() && !y4m_.Open(o_.videoOut, error)) return Fail(error);
    if (!o_.audioOut.empty() && !wav_.Open(o_.audioOut, error)) return Fail(error);
    if (!o_.frameMd5Out.empty() && !md5_.Open(o_.frameMd5Out, error)) return Fail(error);
    return true;
  }

  // Feeds one piece of stream and takes every frame it completes.
  bool Feed(const uint8_t* p, size_t n) {
    while (n > 0) {
      size_t piece = n;
      bool cleared = false;
      while (!NQ_MVR_InputData(h_, p, uint32_t(piece))) {
        const uint32_t error = LastError();
        if (error != NQ_MVR_ERROR_BUFFER_FULL)
          return Fail("the library refuses stream input: " + DescribeError(error));
        // Taking frames makes room; else a smaller piece may fit; a buffer
        // that takes not one byte holds a frame that can never complete.
        if (Drain() > 0) continue;
        if (!ok_) return false;
        if (piece > 1) {
          piece /= 2;
          continue;
        }
        if (cleared || !NQ_MVR_ClearBuffer(h_))
          return Fail("the library takes no more input: " + DescribeError(LastError()));
        Say("the input buffer filled up with a frame that never completed; its bytes are dropped");
        cleared = true;
      }
      p += piece;
      n -= piece;
      Drain();
      if (!ok_) return false;
    }
    return true;
  }

  // Feeds one RTP packet in one call and takes every frame it completes.
  bool FeedPacket(const uint8_t* p, size_t n) {
    for (int attempt = 0; !NQ_MVR_InputData(h_, p, uint32_t(n)); ++attempt) {
      const uint32_t error = LastError();
      if (error != NQ_MVR_ERROR_BUFFER_FULL || attempt > 0)
        return Fail("the library refuses an RTP packet of " + std::to_string(n) + " bytes: " + DescribeError(error));
      Drain();
      if (!ok_) return false;
    }
    Drain();
    return ok_;
  }

  bool Finish(double seconds) {
    if (progressShown_) std::fprintf(stderr, "\r\033[K");
    std::string error;
    if (!y4m_.Close(error)) Fail(error);
    if (!wav_.Close(error)) Fail(error);
    if (!md5_.Close(error)) Fail(error);
    if (!o_.videoOut.empty() && pictures_ == 0) Say("no pictures came out; '" + o_.videoOut + "' is empty");
    const double media = MediaSeconds();
    char line[256];
    std::snprintf(line, sizeof line,
                  "%u pictures, %u sound blocks, %.2f s of media decoded in %.3f s (%.1fx real time)",
                  pictures_, soundBlocks_, media, seconds, seconds > 0 ? media / seconds : 0.0);
    Say(line);
    return ok_;
  }

  bool ok() const { return ok_; }

 private:
  uint32_t LastError() {
    uint32_t e = 0;
    NQ_MVR_GetLastError(h_, &e);
    return e;
  }

  bool Fail(const std::string& message) {
    Say(message);
    ok_ = false;
    return false;
  }

  // Takes frames until the library has none complete; answers how many.
  uint32_t Drain() {
    uint32_t n = 0;
    DecodedFrame f;
    std::memset(&f, 0, sizeof f);
    while (ok_ && NQ_MVR_GetOneFrame(h_, &f)) {
      ++n;
      if (f.kind == NQ_MVR_FRAME_VIDEO)
        TakePicture(f);
      else if (f.kind == NQ_MVR_FRAME_AUDIO)
        TakeSound(f);
      Progress();
    }
    return n;
  }

  void TakePicture(const DecodedFrame& f) {
    PictureView v;
    if (!ViewPicture(f, v)) {
      Say("frame " + std::to_string(f.frameNumber) + " is no 4:2:0 picture (" + std::to_string(f.format0) +
          "x" + std::to_string(f.format1) + ", " + std::to_string(f.dataLength) + " bytes); skipped");
      return;
    }
    ++pictures_;
    if (f.format2) videoSeconds_ += 1.0 / f.format2;
    if (md5_.isOpen()) {
      test::Md5 m;
      m.Update(v.y, v.lumaSize);
      m.Update(v.cb, v.chromaSize);
      m.Update(v.cr, v.chromaSize);
      Line("V " + std::to_string(f.frameNumber) + " " + std::to_string(f.format0) + "x" +
           std::to_string(f.format1) + " " + m.HexDigest() + "\n");
    }
    if (y4m_.isOpen()) {
      bool ended = false;
      std::string note;
      if (!y4m_.Add(f, v, ended, note)) {
        std::string error;
        y4m_.Close(error);
        Fail(error.empty() ? "cannot write '" + o_.videoOut + "'" : error);
      } else if (ended) {
        Say(note);
      }
    }
  }

  void TakeSound(const DecodedFrame& f) {
    if (!f.data && f.dataLength) return;
    const uint32_t index = soundBlocks_++;
    if (f.format0 && f.format2) audioSeconds_ += double(f.dataLength) / (2.0 * f.format0 * f.format2);
    if (md5_.isOpen())
      Line("A " + std::to_string(index) + " " + std::to_string(f.dataLength) + " " +
           test::Md5Hex(f.data, f.dataLength) + "\n");
    if (wav_.isOpen()) {
      bool ended = false;
      std::string note;
      if (!wav_.Add(f, ended, note)) {
        std::string error;
        wav_.Close(error);
        Fail(error.empty() ? "cannot write '" + o_.audioOut + "'" : error);
      } else if (ended) {
        Say(note);
      }
    }
  }

  void Line(const std::string& s) {
    if (!md5_.Write(s.data(), s.size())) {
      std::string error;
      md5_.Close(error);
      Fail(error.empty() ? "cannot write '" + o_.frameMd5Out + "'" : error);
    }
  }

  double MediaSeconds() const { return audioSeconds_ > videoSeconds_ ? audioSeconds_ : videoSeconds_; }

  void Progress() {
    if (!isatty(fileno(stderr))) return;
    const auto now = Clock::now();
    if (progressShown_ && now - lastProgress_ < std::chrono::milliseconds(200)) return;
    lastProgress_ = now;
    progressShown_ = true;
    std::fprintf(stderr, "\r\033[Knqmvr-decode: %u pictures, %u sound blocks, %.1f s", pictures_,
                 soundBlocks_, MediaSeconds());
  }

  NQ_MVR_Handle* h_;
  const Options& o_;
  Y4mWriter y4m_;
  WavWriter wav_;
  OutputFile md5_;
  bool ok_ = true;
  uint32_t pictures_ = 0, soundBlocks_ = 0;
  double audioSeconds_ = 0, videoSeconds_ = 0;
  bool progressShown_ = false;
  Clock::time_point lastProgress_{};
};

// Reads the 40-byte header from the start of f.
bool ReadHeader(std::FILE* f, const std::string& path, uint8_t* header) {
  const size_t n = std::fread(header, 1, NQ_MVR_HEADER_SIZE, f);
  if (n == NQ_MVR_HEADER_SIZE) return true;
  if (std::ferror(f))
    Say("cannot read '" + path + "': " + std::strerror(errno));
  else
    Say("'" + path + "' is too short for a media-file header (" + std::to_string(n) + " of " +
        std::to_string(NQ_MVR_HEADER_SIZE) + " bytes)");
  return false;
}

struct FileCloser {
  std::FILE* f;
  ~FileCloser() {
    if (f) std::fclose(f);
  }
};

std::FILE* OpenInput(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) Say("cannot open '" + path + "': " + std::strerror(errno));
  return f;
}

// Applies the options that change how the handle decodes. A key that does
// not take is fatal (the blocks would decode to noise); the others warn.
bool ApplySettings(NQ_MVR_Handle* h, const Options& o) {
  auto error = [&] {
    uint32_t e = 0;
    NQ_MVR_GetLastError(h, &e);
    return DescribeError(e);
  };
  if (o.haveKey && !NQ_MVR_SetSecretKey(h, 1, o.key, 128)) {
    Say("the library does not take the key: " + error());
    return false;
  }
  if (o.throwB && NQ_MVR_SetThrowBFrameNum(h, *o.throwB) < 0)
    Say("--throw-b is not applied: " + error());
  if (o.skipAudio && !NQ_MVR_SetSkipAudio(h, 1)) Say("--skip-audio is not applied: " + error());
  if (o.skipVideo && !NQ_MVR_SetSkipVideo(h, 1)) Say("--skip-video is not applied: " + error());
  return true;
}

// True when f begins like a pcap or pcapng capture; f is read from its
// start again afterwards.
bool IsCapture(std::FILE* f) {
  uint8_t magic[4];
  const size_t n = std::fread(magic, 1, sizeof magic, f);
  std::rewind(f);
  return IsCaptureMagic(magic, n);
}

// Feeds a capture or a length-prefixed packet file, one packet per call.
bool FeedPackets(Decoder& d, std::FILE* in, const Options& o, bool capture) {
  PacketTally tally;
  std::string error;
  const PacketSink sink = [&d](const uint8_t* p, size_t n) { return d.FeedPacket(p, n); };
  const bool read = capture ? ReadCapture(o.input, uint16_t(o.rtpPort), sink, tally, error)
                            : ReadLengthPrefixed(in, o.input, sink, tally, error);
  if (!read) Say(error);
  Say(DescribeTally(tally));
  return read && d.ok();
}

int Run(const Options& o) {
  std::FILE* in = OpenInput(o.input);
  if (!in) return 1;
  FileCloser closeIn{in};
  const bool capture = !o.rtpStream && IsCapture(in);
  if (capture && o.headerFile.empty()) {
    Say("'" + o.input + "' is a packet capture: name its media-file header with --header");
    return 1;
  }
  if (o.rtpPort && !capture) {
    Say("--rtp-port picks packets from a capture; '" + o.input + "' is none");
    return 1;
  }

  uint8_t header[NQ_MVR_HEADER_SIZE];
  if (o.headerFile.empty()) {
    if (!ReadHeader(in, o.input, header)) return 1;
  } else {
    std::FILE* hf = OpenInput(o.headerFile);
    if (!hf) return 1;
    FileCloser closeHeader{hf};
    if (!ReadHeader(hf, o.headerFile, header)) return 1;
  }
  const std::string& headerPath = o.headerFile.empty() ? o.input : o.headerFile;

  NQ_MVR_Handle* h = nullptr;
  if (!NQ_MVR_CreateHandle(header, 0, kBufferSize, &h) || !h) {
    std::string why = ExplainRefusedHeader(header);
    Say("the library refuses the header of '" + headerPath + "' (" + DescribeHeader(header) + ")" +
        (why.empty() ? std::string() : ": " + why));
    return 1;
  }
  struct HandleCloser {
    NQ_MVR_Handle* h;
    ~HandleCloser() { NQ_MVR_DestroyHandle(h); }
  } closeHandle{h};

  if (!ApplySettings(h, o)) return 1;
  Decoder d(h, o);
  if (!d.OpenOutputs()) return 1;

  const auto start = Clock::now();
  std::vector<uint8_t> chunk(o.chunk);
  bool ok = true;
  if (capture || o.rtpStream) ok = FeedPackets(d, in, o, capture);
  while (!capture && !o.rtpStream) {
    const size_t n = std::fread(chunk.data(), 1, chunk.size(), in);
    if (n > 0 && !d.Feed(chunk.data(), n)) {
      ok = false;
      break;
    }
    if (n < chunk.size()) {
      if (std::ferror(in)) {
        Say("cannot read '" + o.input + "': " + std::strerror(errno));
        ok = false;
      }
      break;
    }
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (!d.Finish(seconds)) ok = false;
  return ok ? 0 : 1;
}

}  // namespace
}  // namespace nqmvr::decode

int main(int argc, char** argv) {
  using namespace nqmvr::decode;
  Options o;
  std::string error;
  bool help = false;
  if (!ParseOptions(argc, argv, o, error, help)) {
    Say(error);
    std::fprintf(stderr, "usage: nqmvr-decode [options] INPUT (--help lists the options)\n");
    return 1;
  }
  if (help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  return Run(o);
}
