// MD5 digests for frame checksums (nqmvr-decode's --framemd5 and the tests).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace nqmvr::tools {

class Md5 {
 public:
  Md5();
  void Update(const void* data, size_t length);
  // The digest as 32 lower-case hex digits; the object is spent afterwards.
  std::string HexDigest();

 private:
  void Block(const uint8_t* p);
  uint32_t a_, b_, c_, d_;
  uint64_t bytes_ = 0;
  uint8_t pending_[64];
  size_t pendingLen_ = 0;
};

std::string Md5Hex(const void* data, size_t length);

}  // namespace nqmvr::tools
