#include "options.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace nqmvr::decode {

const char kUsage[] =
    "usage: nqmvr-decode [options] INPUT\n"
    "\n"
    "Decodes a stream file through the nqmvr library. INPUT begins with its\n"
    "40-byte media-file header unless --header names one.\n"
    "\n"
    "  -o FILE.y4m        write pictures as YUV4MPEG2 4:2:0\n"
    "  -a FILE.wav        write sound as 16-bit PCM WAV\n"
    "  --framemd5 FILE    one line per frame with its MD5 ('-' for stdout)\n"
    "  --header FILE      take the media-file header from FILE; all of INPUT\n"
    "                     is then stream bytes\n"
    "  --chunk N          feed the stream in pieces of N bytes (default 65536)\n"
    "  --key HEX          the 128-bit key for enciphered blocks (32 hex digits)\n"
    "  --throw-b N        drop N of the B frames of each group (0 to 2)\n"
    "  --skip-audio       decode no sound\n"
    "  --skip-video       decode no pictures\n"
    "  --rtp-stream       INPUT is RTP packets, each behind a 16-bit big-endian\n"
    "                     length (RFC 4571); a pcap or pcapng capture is found\n"
    "                     by its magic and needs --header\n"
    "  --rtp-port N       from a capture take only UDP to port N (default: all)\n"
    "  -h, --help         show this text\n";

namespace {

// Maximum piece size: the largest input buffer a parser keeps.
constexpr uint32_t kMaxChunk = 0x500000;

bool ParseUnsigned(const char* s, uint32_t low, uint32_t high, uint32_t& out) {
  if (!*s || *s == '-' || *s == '+') return false;
  errno = 0;
  char* end = nullptr;
  unsigned long long v = std::strtoull(s, &end, 10);
  if (errno != 0 || *end != '\0' || v < low || v > high) return false;
  out = uint32_t(v);
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool ParseKey(const char* s, uint8_t key[16]) {
  if (std::strlen(s) != 32) return false;
  for (int i = 0; i < 16; ++i) {
    int hi = HexDigit(s[2 * i]), lo = HexDigit(s[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    key[i] = uint8_t(hi << 4 | lo);
  }
  return true;
}

}  // namespace

bool ParseOptions(int argc, char** argv, Options& o, std::string& error, bool& help) {
  help = false;
  bool inputSeen = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](const char*& v) {
      if (i + 1 >= argc) {
        error = "option " + a + " needs a value";
        return false;
      }
      v = argv[++i];
      return true;
    };
    const char* v = nullptr;
    if (a == "-h" || a == "--help") {
      help = true;
      return true;
    } else if (a == "-o") {
      if (!value(v)) return false;
      o.videoOut = v;
    } else if (a == "-a") {
      if (!value(v)) return false;
      o.audioOut = v;
    } else if (a == "--framemd5") {
      if (!value(v)) return false;
      o.frameMd5Out = v;
    } else if (a == "--header") {
      if (!value(v)) return false;
      o.headerFile = v;
    } else if (a == "--chunk") {
      if (!value(v)) return false;
      if (!ParseUnsigned(v, 1, kMaxChunk, o.chunk)) {
        error = "--chunk takes a byte count from 1 to " + std::to_string(kMaxChunk) + ", not '" + v + "'";
        return false;
      }
    } else if (a == "--key") {
      if (!value(v)) return false;
      if (!ParseKey(v, o.key)) {
        error = "--key takes 32 hex digits (a 128-bit key)";
        return false;
      }
      o.haveKey = true;
    } else if (a == "--throw-b") {
      if (!value(v)) return false;
      uint32_t n = 0;
      if (!ParseUnsigned(v, 0, 2, n)) {
        error = std::string("--throw-b takes 0, 1 or 2, not '") + v + "'";
        return false;
      }
      o.throwB = n;
    } else if (a == "--skip-audio") {
      o.skipAudio = true;
    } else if (a == "--skip-video") {
      o.skipVideo = true;
    } else if (a == "--rtp-stream") {
      o.rtpStream = true;
    } else if (a == "--rtp-port") {
      if (!value(v)) return false;
      if (!ParseUnsigned(v, 1, 65535, o.rtpPort)) {
        error = std::string("--rtp-port takes a UDP port from 1 to 65535, not '") + v + "'";
        return false;
      }
    } else if (a.size() > 1 && a[0] == '-') {
      error = "unknown option " + a;
      return false;
    } else {
      if (inputSeen) {
        error = "more than one INPUT given ('" + o.input + "' and '" + a + "')";
        return false;
      }
      o.input = a;
      inputSeen = true;
    }
  }
  if (!inputSeen) {
    error = "no INPUT given";
    return false;
  }
  if (o.audioOut == "-") {
    error = "-a needs a file: the WAV header is completed at the end";
    return false;
  }
  if (o.videoOut == "-" && o.frameMd5Out == "-") {
    error = "-o and --framemd5 cannot both write to standard output";
    return false;
  }
  return true;
}

}  // namespace nqmvr::decode
