// The shared MSB-first reader: reads at every bit offset agree with a
// bit-by-bit model, nothing past the end is read, and the overrun flag
// sticks once the position passes the end.
#include "common/bit_reader.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace nqmvr {
namespace {

uint32_t ModelBits(const std::vector<uint8_t>& d, uint64_t pos, uint32_t n) {
  uint32_t v = 0;
  for (uint32_t i = 0; i < n; ++i) {
    uint64_t b = pos + i;
    uint32_t bit = b / 8 < d.size() ? (d[b / 8] >> (7 - b % 8)) & 1 : 0;
    v = (v << 1) | bit;
  }
  return v;
}

TEST(MsbBitReader, ReadsAgreeWithBitModelAtEveryOffset) {
  std::mt19937 rng(7);
  for (uint32_t size : {0u, 1u, 3u, 7u, 8u, 9u, 40u}) {
    std::vector<uint8_t> d(size);
    for (auto& b : d) b = uint8_t(rng());
    // Exact-size heap copy so ASan catches any look past the end.
    std::unique_ptr<uint8_t[]> buf(new uint8_t[size ? size : 1]);
    std::copy(d.begin(), d.end(), buf.get());
    for (int trial = 0; trial < 200; ++trial) {
      MsbBitReader br(buf.get(), size);
      uint64_t pos = 0;
      while (pos < uint64_t(size) * 8 + 40) {
        uint32_t n = rng() % 33;
        ASSERT_EQ(br.peek(n), ModelBits(d, pos, n)) << size << " " << pos << " " << n;
        ASSERT_EQ(br.read(n), ModelBits(d, pos, n));
        pos += n;
        ASSERT_EQ(br.overrun(), pos > uint64_t(size) * 8);
      }
    }
  }
}

TEST(MsbBitReader, ExpGolombCodes) {
  struct Case {
    std::vector<uint8_t> bytes;
    uint32_t ue;
    uint64_t bitsUsed;
  };
  const Case cases[] = {
      {{0x80}, 0, 1},
      {{0x40}, 1, 3},
      {{0x60}, 2, 3},
      {{0x20}, 3, 5},
      {{0x00, 0x01, 0x00, 0x00}, 32767, 31},          // 15 zeros, one, 15 bits 0
      {{0x00, 0x01, 0xFF, 0xFE}, 32767 + 32767, 31},  // 15 zeros, one, 15 bits 1
      {{0x00, 0x00, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF}, 0xFFFFFFFEu, 63},  // 31 zeros
      {{0x00, 0x00, 0x00, 0x00, 0x80}, 0xFFFFFFFFu, 32},  // 32 zeros: not representable
  };
  for (const Case& c : cases) {
    MsbBitReader br(c.bytes.data(), uint32_t(c.bytes.size()));
    EXPECT_EQ(br.read_ue(), c.ue);
    EXPECT_EQ(br.pos, c.bitsUsed);
  }
  const uint8_t se[] = {0x4F, 0x30};  // 010 011 1 1 00110 000
  MsbBitReader br(se, 2);
  EXPECT_EQ(br.read_se(), 1);
  EXPECT_EQ(br.read_se(), -1);
  EXPECT_EQ(br.read_se(), 0);
  EXPECT_EQ(br.read_se(), 0);
  EXPECT_EQ(br.read_se(), 3);
  // 32 zeros: the code that cannot be represented.
  const uint8_t zeros[5] = {};
  MsbBitReader none(zeros, 5);
  EXPECT_EQ(none.read_se(), INT32_MAX);
}

TEST(MsbBitReader, OverrunSticksAndPositionStaysBounded) {
  const uint8_t one[] = {0xFF};
  MsbBitReader br(one, 1);
  EXPECT_EQ(br.read(8), 0xFFu);
  EXPECT_FALSE(br.overrun());
  EXPECT_EQ(br.read(1), 0u);
  EXPECT_TRUE(br.overrun());
  for (int i = 0; i < 1000; ++i) br.skip(0xFFFFFFFFu);
  EXPECT_TRUE(br.overrun());
  EXPECT_EQ(br.read(32), 0u);
  EXPECT_EQ(br.bits_left(), 0u);
  // Up to the bound the position counts every bit read past the end.
  MsbBitReader far(one, 1);
  for (int i = 0; i < 1000; ++i) far.skip(25);
  EXPECT_EQ(far.pos, 25000u);
  MsbBitReader empty(nullptr, 100);
  EXPECT_EQ(empty.read(32), 0u);
  EXPECT_TRUE(empty.overrun());
}

}  // namespace
}  // namespace nqmvr
