// Command line of nqmvr-decode.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace nqmvr::decode {

struct Options {
  std::string input;
  std::string headerFile;   // empty: the header opens INPUT
  std::string videoOut;     // -o FILE.y4m
  std::string audioOut;     // -a FILE.wav
  std::string frameMd5Out;  // --framemd5 FILE, "-" for stdout
  uint32_t chunk = 65536;
  bool haveKey = false;
  uint8_t key[16] = {};
  std::optional<uint32_t> throwB;
  bool skipAudio = false;
  bool skipVideo = false;
  bool rtpStream = false;  // INPUT holds RFC 4571 length-prefixed RTP packets
  uint32_t rtpPort = 0;    // captures: only UDP to this port (0: all)
};

// Parses argv into options; on a bad command line writes the reason to
// `error` and answers false. `help` is set for -h / --help.
bool ParseOptions(int argc, char** argv, Options& options, std::string& error, bool& help);

extern const char kUsage[];

}  // namespace nqmvr::decode
