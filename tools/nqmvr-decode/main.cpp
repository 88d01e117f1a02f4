// nqmvr-decode: decodes a stream file through the library's ten exports,
// as any caller would, into YUV4MPEG2 pictures, WAV sound and a per-frame
// MD5 list.
#include <fcntl.h>
#include <unistd.h>
#ifdef _WIN32
#include <io.h>
#endif

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "messages.h"
#include "nqmvr.h"
#include "options.h"
#include "outputs.h"
#include "packet_input.h"
#include "shared/md5.h"
#include "stream_scan.h"

namespace nqmvr::decode {
namespace {

// The largest input buffer the parsers keep: a whole group of big pictures
// fits.
constexpr uint32_t kBufferSize = 0x500000;

void Say(const std::string& message) { std::fprintf(stderr, "nqmvr-decode: %s\n", message.c_str()); }

// Notes and the summary; errors always go out through Say.
bool g_quiet = false;
void Note(const std::string& message) {
  if (!g_quiet) Say(message);
}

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
        Note("the input buffer filled up with a frame that never completed; its bytes are dropped");
        ++refused_;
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

  bool Finish(double seconds, uint64_t streamBytes, const GroupScan& scan) {
    if (progressShown_) std::fprintf(stderr, "\r\033[K");
    std::string error;
    if (!y4m_.Close(error)) Fail(error);
    if (!wav_.Close(error)) Fail(error);
    if (!md5_.Close(error)) Fail(error);
    const double media = MediaSeconds();
    char line[320];
    std::snprintf(line, sizeof line,
                  "%u pictures, %u sound blocks, %.2f s of media decoded in %.3f s (%.1fx real time); "
                  "%u refused by the library",
                  pictures_, soundBlocks_, media, seconds, seconds > 0 ? media / seconds : 0.0, refused_);
    Note(line);
    if (!ok_) return false;
    if (pictures_ == 0 && soundBlocks_ == 0 && streamBytes > 0 && !AllSkipped(scan)) {
      Fail("nothing was decoded from " + std::to_string(streamBytes) + " stream bytes" + NothingOutHint(scan));
      return false;
    }
    if (pictures_ == 0 && scan.videoGroups() > 0 && !o_.skipVideo) {
      std::string note = "no pictures came out of " + std::to_string(scan.videoGroups()) + " video groups";
      if (scan.encipheredBlocks() > 0)
        note += "; " + std::to_string(scan.encipheredBlocks()) +
                (o_.haveKey ? " blocks are enciphered: is the --key right?"
                            : " blocks are enciphered: give their key with --key");
      Note(note);
    }
    if (!o_.videoOut.empty() && pictures_ == 0) Note("no pictures came out; '" + o_.videoOut + "' is empty");
    return true;
  }

  bool ok() const { return ok_; }
  uint32_t pictures() const { return pictures_; }

 private:
  // Whether the skip options leave nothing to decode: both kinds skipped,
  // or one skipped in a packet-group stream without groups of the other.
  bool AllSkipped(const GroupScan& scan) const {
    if (o_.skipAudio && o_.skipVideo) return true;
    if (o_.skipAudio) return scan.audioGroups() > 0 && scan.videoGroups() == 0;
    if (o_.skipVideo) return scan.videoGroups() > 0 && scan.audioGroups() == 0;
    return false;
  }

  // What the packet-group scan says about a stream that gave nothing.
  std::string NothingOutHint(const GroupScan& scan) const {
    const uint64_t groups = scan.videoGroups() + scan.audioGroups();
    if (groups == 0) return "";
    std::string hint = ": the library refused its " + std::to_string(scan.videoGroups()) + " video and " +
                       std::to_string(scan.audioGroups()) + " audio groups";
    if (scan.encipheredBlocks() > 0)
      hint += o_.haveKey ? "; " + std::to_string(scan.encipheredBlocks()) +
                               " of their blocks are enciphered: is the --key right?"
                         : "; " + std::to_string(scan.encipheredBlocks()) +
                               " of their blocks are enciphered: give their key with --key";
    return hint;
  }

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
    while (ok_) {
      if (!NQ_MVR_GetOneFrame(h_, &f)) {
        // "No complete frame" ends a drain; any other answer is a refusal.
        if (LastError() != NQ_MVR_ERROR_NEED_MORE_DATA) ++refused_;
        break;
      }
      ++n;
      if (f.kind == NQ_MVR_FRAME_VIDEO)
        TakePicture(f);
      else if (f.kind == NQ_MVR_FRAME_AUDIO)
        TakeSound(f);
      else
        ++refused_;
      Progress();
    }
    return n;
  }

  void TakePicture(const DecodedFrame& f) {
    PictureView v;
    if (!ViewPicture(f, v)) {
      Note("frame " + std::to_string(f.frameNumber) + " is no 4:2:0 picture (" + std::to_string(f.format0) +
           "x" + std::to_string(f.format1) + ", " + std::to_string(f.dataLength) + " bytes); skipped");
      ++refused_;
      return;
    }
    ++pictures_;
    if (f.format2) videoSeconds_ += 1.0 / f.format2;
    if (md5_.isOpen()) {
      tools::Md5 m;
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
        Note(note);
      }
    }
  }

  void TakeSound(const DecodedFrame& f) {
    if (!f.data && f.dataLength) {
      ++refused_;
      return;
    }
    const uint32_t index = soundBlocks_++;
    if (f.format0 && f.format2) audioSeconds_ += double(f.dataLength) / (2.0 * f.format0 * f.format2);
    if (md5_.isOpen())
      Line("A " + std::to_string(index) + " " + std::to_string(f.dataLength) + " " +
           tools::Md5Hex(f.data, f.dataLength) + "\n");
    if (wav_.isOpen()) {
      bool ended = false;
      std::string note;
      if (!wav_.Add(f, ended, note)) {
        std::string error;
        wav_.Close(error);
        Fail(error.empty() ? "cannot write '" + o_.audioOut + "'" : error);
      } else if (ended) {
        Note(note);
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
    if (g_quiet || !isatty(fileno(stderr))) return;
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
  uint32_t refused_ = 0;  // calls the library refused, frames that were no use
  double audioSeconds_ = 0, videoSeconds_ = 0;
  bool progressShown_ = false;
  Clock::time_point lastProgress_{};
};

const char* Shown(const std::string& path) { return path == "-" ? "standard input" : path.c_str(); }

// Reads the 40-byte header from the start of f.
bool ReadHeader(std::FILE* f, const std::string& path, uint8_t* header) {
  const size_t n = std::fread(header, 1, NQ_MVR_HEADER_SIZE, f);
  if (n == NQ_MVR_HEADER_SIZE) return true;
  if (std::ferror(f))
    Say(std::string("cannot read '") + Shown(path) + "': " + std::strerror(errno));
  else
    Say(std::string("'") + Shown(path) + "' is too short for a media-file header (" + std::to_string(n) +
        " of " + std::to_string(NQ_MVR_HEADER_SIZE) + " bytes)");
  return false;
}

struct FileCloser {
  std::FILE* f;
  ~FileCloser() {
    if (f && f != stdin) std::fclose(f);
  }
};

std::FILE* OpenInput(const std::string& path) {
  if (path == "-") {
#ifdef _WIN32
    _setmode(_fileno(stdin), _O_BINARY);
#endif
    return stdin;
  }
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
    Note("--throw-b is not applied: " + error());
  if (o.skipAudio && !NQ_MVR_SetSkipAudio(h, 1)) Note("--skip-audio is not applied: " + error());
  if (o.skipVideo && !NQ_MVR_SetSkipVideo(h, 1)) Note("--skip-video is not applied: " + error());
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

// Feeds a capture or a length-prefixed packet file, one packet per call;
// counts the bytes fed into streamBytes.
bool FeedPackets(Decoder& d, std::FILE* in, const Options& o, bool capture, uint64_t& streamBytes) {
  PacketTally tally;
  std::string error;
  const PacketSink sink = [&](const uint8_t* p, size_t n) {
    streamBytes += n;
    return d.FeedPacket(p, n);
  };
  const bool read = capture ? ReadCapture(o.input, uint16_t(o.rtpPort), sink, tally, error)
                            : ReadLengthPrefixed(in, o.input, sink, tally, error);
  if (!read) Say(error);
  Note(DescribeTally(tally));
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
    Say(std::string("the library refuses the header of '") + Shown(headerPath) + "' (" +
        DescribeHeader(header) + ")" + (why.empty() ? std::string() : ": " + why));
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
  GroupScan scan;
  const bool groupStream = IsGroupStreamHeader(header);
  uint64_t streamBytes = 0;
  bool ok = true;
  if (capture || o.rtpStream) ok = FeedPackets(d, in, o, capture, streamBytes);
  while (!capture && !o.rtpStream) {
    const size_t n = std::fread(chunk.data(), 1, chunk.size(), in);
    streamBytes += n;
    if (groupStream) scan.Add(chunk.data(), n);
    if (n > 0 && !d.Feed(chunk.data(), n)) {
      ok = false;
      break;
    }
    if (n < chunk.size()) {
      if (std::ferror(in)) {
        Say(std::string("cannot read '") + Shown(o.input) + "': " + std::strerror(errno));
        ok = false;
      }
      break;
    }
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (!d.Finish(seconds, ok ? streamBytes : 0, scan)) ok = false;
  if (ok && streamBytes == 0) Note(std::string("'") + Shown(o.input) + "' holds no stream bytes");
  return ok ? 0 : 1;
}

}  // namespace
}  // namespace nqmvr::decode

int main(int argc, char** argv) {
  using namespace nqmvr::decode;
  Options o;
  std::string error;
  Request request = Request::kDecode;
  if (!ParseOptions(argc, argv, o, error, request)) {
    Say(error);
    std::fprintf(stderr, "usage: nqmvr-decode [options] INPUT (--help lists the options)\n");
    return 1;
  }
  if (request == Request::kHelp) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (request == Request::kVersion) {
    std::printf("nqmvr-decode %d.%d.%d\n", NQ_MVR_VERSION_MAJOR, NQ_MVR_VERSION_MINOR, NQ_MVR_VERSION_PATCH);
    return 0;
  }
  g_quiet = o.quiet;
  // The library appends its messages to the file NQMVR_LOG names, read
  // once, at its first message: name this program's own standard error.
  if (o.verbose) {
#ifdef _WIN32
    _putenv("NQMVR_LOG=CONOUT$");
#else
    // The library opens the name anew; with standard error in append mode
    // both writers add at the end, so a redirected file keeps every line
    // in order instead of one writer overwriting the other's.
    const int flags = fcntl(STDERR_FILENO, F_GETFL);
    if (flags != -1) fcntl(STDERR_FILENO, F_SETFL, flags | O_APPEND);
    setenv("NQMVR_LOG", "/dev/stderr", 1);
#endif
  }
  return Run(o);
}
