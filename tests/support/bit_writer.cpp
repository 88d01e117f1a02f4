/*
 * Appends bits from the top of each byte down, adding a zero byte at each byte boundary and
 * setting only the 1 bits.
 */
#include "support/bit_writer.h"

namespace nqmvr::test {

void BitWriter::Put(uint32_t value, int bits) {
  for (int i = bits - 1; i >= 0; --i) {
    if (bits_ % 8 == 0) bytes_.push_back(0);
    if ((value >> i) & 1) bytes_.back() = uint8_t(bytes_.back() | (0x80 >> (bits_ % 8)));
    ++bits_;
  }
}

void BitWriter::PutRepeated(uint32_t value, int bits, int count) {
  for (int i = 0; i < count; ++i) Put(value, bits);
}

void BitWriter::Code(int z, uint32_t info) {
  Put(0, z);
  Put(1, 1);
  Put(info, z);
}

void BitWriter::Ue(uint32_t v) {
  // 64 bits keep v + 1 from wrapping at the largest v. For v 4, n is 5, z is 2 and the info 1:
  // 00101.
  const uint64_t n = uint64_t(v) + 1;
  int z = 0;
  while ((n >> (z + 1)) != 0) ++z;
  Code(z, uint32_t(n - (uint64_t(1) << z)));
}

void BitWriter::Se(int32_t v) { Ue(v > 0 ? uint32_t(2 * int64_t(v) - 1) : uint32_t(-2 * int64_t(v))); }

}  // namespace nqmvr::test
