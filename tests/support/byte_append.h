// Appending big- and little-endian words to the byte vectors the stream
// writers build, the PES time stamp field, and the MPEG-2 systems CRC of
// what they hold.
#pragma once
#include <cstddef>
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

// A PES header's PTS field alone ('0010' prefix): the 33 low bits of pts90k
// in five bytes with their marker bits.
inline void AppendPesPts(std::vector<uint8_t>& b, uint64_t pts90k) {
  const uint64_t t = pts90k & 0x1FFFFFFFFull;
  b.push_back(uint8_t(0x21 | ((t >> 29) & 0x0E)));
  b.push_back(uint8_t(t >> 22));
  b.push_back(uint8_t(0x01 | ((t >> 14) & 0xFE)));
  b.push_back(uint8_t(t >> 7));
  b.push_back(uint8_t(0x01 | ((t << 1) & 0xFE)));
}

// The MPEG-2 systems CRC_32 of PSI sections and the program stream map
// (polynomial 0x04C11DB7, initial value all ones, no reflection).
inline uint32_t MpegCrc32(const uint8_t* data, size_t n) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) {
    crc ^= uint32_t(data[i]) << 24;
    for (int k = 0; k < 8; ++k) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
  }
  return crc;
}

// Appends the CRC of every byte b holds, most significant byte first.
inline void AppendMpegCrc32(std::vector<uint8_t>& b) { AppendBe32(b, MpegCrc32(b.data(), b.size())); }

}  // namespace nqmvr::test
