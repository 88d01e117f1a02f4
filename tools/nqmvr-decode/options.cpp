#include "options.h"

#include <getopt.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace nqmvr::decode {

const char kUsage[] =
    "usage: nqmvr-decode [options] INPUT\n"
    "\n"
    "Decodes a stream file through the nqmvr library. INPUT begins with its\n"
    "40-byte media-file header unless --header names one; '-' reads standard\n"
    "input. Options take their value as the next word or after '=' (--chunk=4096);\n"
    "'--' ends the options.\n"
    "\n"
    "  -o FILE.y4m        write pictures as YUV4MPEG2 4:2:0 ('-' for standard\n"
    "                     output, which then carries nothing else)\n"
    "  -a FILE.wav        write sound as 16-bit PCM WAV\n"
    "  --framemd5 FILE    one line per frame with its MD5 ('-' for standard output):\n"
    "                       V <frameNumber> <W>x<H> <md5 over the Y, Cb, Cr planes>\n"
    "                       A <index> <bytes> <md5 over the PCM bytes>\n"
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
    "  -v, --verbose      show the decoders' own messages on standard error\n"
    "                     (the console on Windows)\n"
    "  -q, --quiet        print nothing but errors\n"
    "  --version          show the library's version\n"
    "  -h, --help         show this text\n"
    "\n"
    "At the end a line on standard error counts the pictures and sound blocks\n"
    "that came out and the library's refusals. Exit status: 0 when something\n"
    "was decoded (or the stream holds no bytes past its header), 1 when the\n"
    "header is refused, a file cannot be read or written, nothing came out of\n"
    "the stream, or the command line is wrong.\n";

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

enum LongOnly {
  kFrameMd5 = 256,
  kHeader,
  kChunk,
  kKey,
  kThrowB,
  kSkipAudio,
  kSkipVideo,
  kVersion,
  kRtpStream,
  kRtpPort,
};

const option kLongOptions[] = {
    {"framemd5", required_argument, nullptr, kFrameMd5},
    {"header", required_argument, nullptr, kHeader},
    {"chunk", required_argument, nullptr, kChunk},
    {"key", required_argument, nullptr, kKey},
    {"throw-b", required_argument, nullptr, kThrowB},
    {"skip-audio", no_argument, nullptr, kSkipAudio},
    {"skip-video", no_argument, nullptr, kSkipVideo},
    {"verbose", no_argument, nullptr, 'v'},
    {"quiet", no_argument, nullptr, 'q'},
    {"version", no_argument, nullptr, kVersion},
    {"rtp-stream", no_argument, nullptr, kRtpStream},
    {"rtp-port", required_argument, nullptr, kRtpPort},
    {"help", no_argument, nullptr, 'h'},
    {nullptr, 0, nullptr, 0},
};

// The option word getopt stopped at, for messages.
std::string OptionWord(char** argv, int index) {
  std::string w = argv[index] ? argv[index] : "";
  const size_t eq = w.find('=');
  return w.rfind("--", 0) == 0 && eq != std::string::npos ? w.substr(0, eq) : w;
}

}  // namespace

bool ParseOptions(int argc, char** argv, Options& o, std::string& error, Request& request) {
  request = Request::kDecode;
  opterr = 0;
  optind = 1;
  for (;;) {
    const int before = optind;
    const int c = getopt_long(argc, argv, ":o:a:vqh", kLongOptions, nullptr);
    if (c == -1) break;
    switch (c) {
      case 'o': o.videoOut = optarg; break;
      case 'a': o.audioOut = optarg; break;
      case kFrameMd5: o.frameMd5Out = optarg; break;
      case kHeader: o.headerFile = optarg; break;
      case kChunk:
        if (!ParseUnsigned(optarg, 1, kMaxChunk, o.chunk)) {
          error = "--chunk takes a byte count from 1 to " + std::to_string(kMaxChunk) + ", not '" + optarg + "'";
          return false;
        }
        break;
      case kKey:
        if (!ParseKey(optarg, o.key)) {
          error = "--key takes 32 hex digits (a 128-bit key)";
          return false;
        }
        o.haveKey = true;
        break;
      case kThrowB: {
        uint32_t n = 0;
        if (!ParseUnsigned(optarg, 0, 2, n)) {
          error = std::string("--throw-b takes 0, 1 or 2, not '") + optarg + "'";
          return false;
        }
        o.throwB = n;
        break;
      }
      case kSkipAudio: o.skipAudio = true; break;
      case kSkipVideo: o.skipVideo = true; break;
      case kRtpStream: o.rtpStream = true; break;
      case kRtpPort:
        if (!ParseUnsigned(optarg, 1, 65535, o.rtpPort)) {
          error = std::string("--rtp-port takes a UDP port from 1 to 65535, not '") + optarg + "'";
          return false;
        }
        break;
      case 'v': o.verbose = true; break;
      case 'q': o.quiet = true; break;
      case kVersion: request = Request::kVersion; return true;
      case 'h': request = Request::kHelp; return true;
      case ':':
        error = "option " + OptionWord(argv, optind - 1) + " needs a value";
        return false;
      default:
        // A short option names itself in optopt; a long one only in argv.
        error = "unknown option " + (optopt > 0 && optopt < 256 ? std::string("-") + char(optopt)
                                                                : OptionWord(argv, optind > before ? optind - 1 : before));
        return false;
    }
  }
  if (optind >= argc) {
    error = "no INPUT given";
    return false;
  }
  if (argc - optind > 1) {
    error = std::string("more than one INPUT given ('") + argv[optind] + "' and '" + argv[optind + 1] + "')";
    return false;
  }
  o.input = argv[optind];
  if (o.audioOut == "-") {
    error = "-a needs a file: the WAV header is completed at the end";
    return false;
  }
  if (o.videoOut == "-" && o.frameMd5Out == "-") {
    error = "-o and --framemd5 cannot both write to standard output";
    return false;
  }
  if (o.input == "-" && o.headerFile == "-") {
    error = "INPUT and --header cannot both be standard input";
    return false;
  }
  return true;
}

}  // namespace nqmvr::decode
