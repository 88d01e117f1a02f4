// CAVLC blocks of the syntax "90" residual.
#include <gtest/gtest.h>

#include <string>

#include "common/bit_reader.h"
#include "h264v_test_support.h"

namespace nqmvr::h264v {
int32_t H264_readBlock4x4(H264DecContext* ctx, int16_t* block, int32_t nC, int32_t maxCoeff,
                          int32_t first);
namespace {

std::vector<uint8_t> Bits(const std::string& s) {
  std::vector<uint8_t> out((s.size() + 7) / 8 + 4, 0);
  for (size_t i = 0; i < s.size(); ++i)
    if (s[i] == '1') out[i / 8] |= uint8_t(0x80 >> (i % 8));
  return out;
}

TEST(ResidualTest, BlockOfFiveCoefficients) {
  test::TestDecoder dec(176, 144);
  ASSERT_NE(dec.ctx, nullptr);
  // Levels 0, 3, 0, 1, -1, -1, 0, 1 in zig-zag order, nC 0.
  std::vector<uint8_t> b = Bits("000010001110010111101101");
  dec.ctx->bits.reset(b.data(), uint32_t(b.size()));
  int16_t block[16] = {};
  EXPECT_EQ(H264_readBlock4x4(dec.ctx, block, 0, 16, 0), 5);
  EXPECT_EQ(uint32_t(dec.ctx->bits.pos), 24u);
  // zig-zag positions 1, 3, 4, 5, 7 are coefficient indices 4, 2, 5, 8, 9.
  const int16_t expected[16] = {0, 0, 1, 0, 3, -1, 0, 0, -1, 1, 0, 0, 0, 0, 0, 0};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(block[i], expected[i]) << i;
}

}  // namespace
}  // namespace nqmvr::h264v

namespace nqmvr::h264v {
namespace {
TEST(ResidualTest, ElevenCoefficientsInAnAcBlock) {
  test::TestDecoder dec(176, 144);
  ASSERT_NE(dec.ctx, nullptr);
  std::vector<uint8_t> b = Bits("00000000001100" "1111101001111111000100001110");
  dec.ctx->bits.reset(b.data(), uint32_t(b.size()));
  int16_t block[16] = {};
  EXPECT_EQ(H264_readBlock4x4(dec.ctx, block, 1, 15, 1), 11);
  // total_zeros 0001 is one zero for eleven coefficients: three runs follow.
  EXPECT_EQ(uint32_t(dec.ctx->bits.pos), 14u + 28u);
}
}  // namespace
}  // namespace nqmvr::h264v

namespace nqmvr::h264v {
namespace {
// One coefficient (token 000101, nC 0) whose level takes the long codes,
// then total_zeros 1 (none): the level, and where the block ends. The data
// ends with the block's last byte, so the reads near the end see the
// reader's zero bits past it.
TEST(ResidualTest, LongLevelCodes) {
  struct Case {
    const char* level;
    int16_t value;
  };
  const Case cases[] = {
      // Prefix 14 with a 4-bit suffix: code 14 + 5, + 2 as the first level.
      {"000000000000001" "0101", -11},
      // Prefix 15 escape with a 12-bit suffix: code 15 + 3 + 15, + 2.
      {"0000000000000001" "000000000011", -18},
      // Sixteen zero bits read as prefix 15: code 15 + 4 + 15, + 2.
      {"0000000000000000" "000000000100", 19},
  };
  for (const Case& c : cases) {
    test::TestDecoder dec(176, 144);
    ASSERT_NE(dec.ctx, nullptr);
    const std::string bits = std::string("000101") + c.level + "1";
    std::vector<uint8_t> b = Bits(bits);
    b.resize((bits.size() + 7) / 8);
    dec.ctx->bits.reset(b.data(), uint32_t(b.size()));
    int16_t block[16] = {};
    EXPECT_EQ(H264_readBlock4x4(dec.ctx, block, 0, 16, 0), 1) << c.level;
    EXPECT_EQ(block[0], c.value) << c.level;
    EXPECT_EQ(uint32_t(dec.ctx->bits.pos), uint32_t(bits.size())) << c.level;
    EXPECT_FALSE(dec.ctx->bits.overrun()) << c.level;
  }
}
}  // namespace
}  // namespace nqmvr::h264v
