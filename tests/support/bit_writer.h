// The one MSB-first bit writer of the test streams: fixed-width fields,
// codewords of z zeros, a 1 and z info bits, and the Exp-Golomb codes built
// on them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace nqmvr::test {

class BitWriter {
 public:
  // The low `bits` (0 to 32) bits of value, most significant first.
  void Put(uint32_t value, int bits);
  void PutRepeated(uint32_t value, int bits, int count);
  void Code(int z, uint32_t info);  // z zeros, 1, z info bits
  void Ue(uint32_t v);
  void Se(int32_t v);
  size_t BitCount() const { return bits_; }
  // The bytes, the last one padded with zero bits.
  std::vector<uint8_t> Bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  size_t bits_ = 0;
};

}  // namespace nqmvr::test
