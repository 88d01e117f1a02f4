// Appending big- and little-endian words to the byte vectors the stream
// writers build.
#pragma once
#include <cstdint>
#include <vector>

namespace nqmvr::test {

inline void AppendBe16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(uint8_t(v >> 8));
  b.push_back(uint8_t(v));
}
inline void AppendBe32(std::vector<uint8_t>& b, uint32_t v) {
  AppendBe16(b, v >> 16);
  AppendBe16(b, v & 0xFFFF);
}
inline void AppendLe16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
inline void AppendLe32(std::vector<uint8_t>& b, uint32_t v) {
  AppendLe16(b, v & 0xFFFF);
  AppendLe16(b, v >> 16);
}

}  // namespace nqmvr::test
