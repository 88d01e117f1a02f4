// Command line of nqmvr-decode.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace nqmvr::decode {

struct Options {
  std::string input;        // "-" for standard input
  std::string headerFile;   // empty: the header opens INPUT
  std::string videoOut;     // -o FILE.y4m, "-" for standard output
  std::string audioOut;     // -a FILE.wav
  std::string frameMd5Out;  // --framemd5 FILE, "-" for standard output
  uint32_t chunk = 65536;
  bool haveKey = false;
  uint8_t key[16] = {};
  std::optional<uint32_t> throwB;
  bool skipAudio = false;
  bool skipVideo = false;
  bool verbose = false;  // the library's diagnostics on standard error
  bool quiet = false;    // no summary, progress or notes; errors only
  bool rtpStream = false;  // INPUT holds RFC 4571 length-prefixed RTP packets
  uint32_t rtpPort = 0;    // captures: only UDP to this port (0: all)
};

enum class Request { kDecode, kHelp, kVersion };

// Parses argv into options; on a bad command line writes the reason to
// `error` and answers false.
bool ParseOptions(int argc, char** argv, Options& options, std::string& error, Request& request);

extern const char kUsage[];

}  // namespace nqmvr::decode
