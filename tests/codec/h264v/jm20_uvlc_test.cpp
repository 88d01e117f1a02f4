// Syntax "20" codewords: the run-level codes (table and long codes), the
// scans and their wrap-around, and the writer's inverse of the codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "codec/h264v/macroblock_jm20.h"
#include "common/bit_reader.h"
#include "jm20_test_support.h"

namespace nqmvr::h264v {
namespace {

using jm20test::BitPosition;
using jm20test::Bits;

RunLevel Decode(RunLevelCode code, const std::string& bits, uint32_t* consumed = nullptr) {
  std::vector<uint8_t> b = Bits(bits);
  MsbBitReader br;
  br.reset(b.data(), uint32_t(b.size()));
  RunLevel rl = H264_runLevelFromCode(code, H264_readCodeInfo(&br));
  if (consumed) *consumed = BitPosition(br);
  return rl;
}

TEST(Jm20RunLevel, WorkedValues) {
  struct Case {
    RunLevelCode code;
    const char* bits;
    int32_t level, run;
  };
  const Case cases[] = {
      {RunLevelCode::kInter, "1", 0, 0},                // end of block
      {RunLevelCode::kInter, "0000 1 1110", 4, 0},      // z 4, info 1110
      {RunLevelCode::kInter, "0000 1 1111", -4, 0},     // info 1111
      {RunLevelCode::kInter, "01 0", 1, 0},
      {RunLevelCode::kInter, "001 11", -1, 2},
      {RunLevelCode::kInter, "0000 1 0101", -2, 2},
      {RunLevelCode::kInter, "0000 1 0111", -1, 6},
      // Long codes: run = (info >> 1) mod 16, level = S[run] + (info >> 5) + 2^(z - 5).
      {RunLevelCode::kInter, "00000 1 00000", 5, 0},    // 4 + 0 + 1
      {RunLevelCode::kInter, "000000 1 100011", -5, 1}, // 2 + 1 + 2
      {RunLevelCode::kInter, "00000 1 11110", 1, 15},   // S[15] = 0
      {RunLevelCode::kInter, "0000000 1 1100100", 2 + 3 + 4, 2},
      // Intra: run = (info >> 1) mod 8, level = D[run] + (info >> 4) + 2^(z - 4) - 1.
      {RunLevelCode::kIntra, "01 1", -1, 0},
      {RunLevelCode::kIntra, "001 10", 2, 0},
      {RunLevelCode::kIntra, "0000 1 1111", -9, 0},
      {RunLevelCode::kIntra, "00000 1 10101", -3, 2},   // 1 + 1 + 2 - 1
      {RunLevelCode::kIntra, "00000 1 00000", 10, 0},
      {RunLevelCode::kIntra, "000000 1 110010", 3 + 3 + 4 - 1, 1},
      // Chroma DC: run = (info >> 1) mod 4, level = T[run] + (info >> 3) + 2^(z - 3).
      {RunLevelCode::kChromaDc, "001 00", 2, 0},
      {RunLevelCode::kChromaDc, "001 11", -1, 1},
      {RunLevelCode::kChromaDc, "0001 011", -2, 1},     // 1 + 0 + 1
      {RunLevelCode::kChromaDc, "00001 1110", 0 + 1 + 2, 3},
  };
  for (const Case& c : cases) {
    uint32_t used = 0;
    RunLevel rl = Decode(c.code, c.bits, &used);
    EXPECT_EQ(rl.level, c.level) << c.bits;
    EXPECT_EQ(rl.run, c.run) << c.bits;
    std::string s(c.bits);
    EXPECT_EQ(used, uint32_t(s.size() - std::count(s.begin(), s.end(), ' '))) << c.bits;
  }
}

TEST(Jm20RunLevel, WriterInvertsEveryCodeword) {
  const RunLevelCode codes[] = {RunLevelCode::kInter, RunLevelCode::kIntra, RunLevelCode::kChromaDc};
  const test::Jm20Code writerCodes[] = {test::Jm20Code::kInter, test::Jm20Code::kIntra,
                                        test::Jm20Code::kChromaDc};
  for (int c = 0; c < 3; ++c) {
    std::set<std::pair<int32_t, int32_t>> seen;
    for (int32_t z = 1; z <= 12; ++z)
      for (uint32_t info = 0; info < (1u << z); ++info) {
        RunLevel rl = H264_runLevelFromCode(codes[c], {z, info});
        // Every codeword names its own pair...
        EXPECT_TRUE(seen.insert({rl.level, rl.run}).second) << c << " " << z << " " << info;
        // ...and the writer finds that codeword again.
        int32_t wz = 0;
        uint32_t winfo = 0;
        ASSERT_TRUE(test::Jm20RunLevelCodeword(writerCodes[c], rl.level, rl.run, &wz, &winfo));
        EXPECT_EQ(wz, z);
        EXPECT_EQ(winfo, info);
      }
  }
  // Pairs beyond a code: runs of 16 (inter), 8 (intra), 4 (chroma DC).
  int32_t z;
  uint32_t info;
  EXPECT_FALSE(test::Jm20RunLevelCodeword(test::Jm20Code::kInter, 1, 16, &z, &info));
  EXPECT_FALSE(test::Jm20RunLevelCodeword(test::Jm20Code::kIntra, 1, 8, &z, &info));
  EXPECT_FALSE(test::Jm20RunLevelCodeword(test::Jm20Code::kChromaDc, 1, 4, &z, &info));
}

TEST(Jm20RunLevel, LongZeroRunsEndAndStayInBounds) {
  // Forty zero bits then ones: the run is cut at 30 zeros, the next bit is
  // the marker, 30 info bits follow.
  std::vector<uint8_t> b(5, 0);
  b.insert(b.end(), 8, 0xFF);
  MsbBitReader br;
  br.reset(b.data(), uint32_t(b.size()));
  CodeInfo ci = H264_readCodeInfo(&br);
  EXPECT_EQ(ci.z, kMaxCodeZeros);
  EXPECT_EQ(ci.info, 0x1FFFFFu);  // 9 zeros, then 21 ones
  EXPECT_EQ(BitPosition(br), 61u);
  RunLevel rl = H264_runLevelFromCode(RunLevelCode::kInter, ci);
  // run 15 (S = 0), level -((info >> 5) + 2^25): beyond 16 bits, kept in 32.
  EXPECT_EQ(rl.run, 15);
  EXPECT_EQ(rl.level, -((0x1FFFFF >> 5) + (1 << 25)));
  // Past the end the reader sees zeros; a scan still ends after its maximum.
  int16_t block[16] = {};
  br.reset(b.data(), 0);
  EXPECT_EQ(H264_JM20_readScan(&br, RunLevelCode::kInter, block, kJm20Zigzag4x4, -1, 16, 16), 16);
}

TEST(Jm20Scans, TablesCoverEveryCoefficientOnce) {
  std::set<int> single4(std::begin(kJm20Zigzag4x4), std::end(kJm20Zigzag4x4));
  std::set<int> double4(std::begin(kJm20DoubleScan4x4), std::end(kJm20DoubleScan4x4));
  EXPECT_EQ(single4.size(), 16u);
  EXPECT_EQ(double4.size(), 16u);
  std::set<int> single8, double8;
  for (int s = 0; s < 4; ++s)
    for (int i = 0; i < 16; ++i) {
      single8.insert(kJm20Zigzag8x8Sub[s][i]);
      double8.insert(kJm20DoubleScan8x8[s][i]);
    }
  EXPECT_EQ(single8.size(), 64u);
  EXPECT_EQ(double8.size(), 64u);
  // Sub-scan k takes zig-zag positions k, k + 4, ...: positions 0, 4, 8, 12 are
  // (0,0), (1,1), (1,2), (2,2) as (column, row); 1, 5, 9 are (1,0), (2,0), (0,3).
  EXPECT_EQ(kJm20Zigzag8x8Sub[0][0], 0);
  EXPECT_EQ(kJm20Zigzag8x8Sub[0][1], 9);
  EXPECT_EQ(kJm20Zigzag8x8Sub[0][2], 10);
  EXPECT_EQ(kJm20Zigzag8x8Sub[0][3], 18);
  EXPECT_EQ(kJm20Zigzag8x8Sub[1][0], 8);
  EXPECT_EQ(kJm20Zigzag8x8Sub[1][1], 16);
  EXPECT_EQ(kJm20Zigzag8x8Sub[1][2], 3);
  EXPECT_EQ(kJm20Zigzag8x8Sub[3][15], 63);
}

TEST(Jm20Scans, PositionsWrapAndTheCodewordAfterTheMaximumIsDropped) {
  struct Case {
    RunLevelCode code;
    const char* bits;
    const uint8_t* scan;
    int32_t prev, modulo, max;
    std::vector<std::pair<int, int>> want;  // (index, level)
    uint32_t consumed;
  };
  static constexpr uint8_t kDc[4] = {0, 16, 32, 48};
  const Case cases[] = {
      // Chroma DC: (2,0) at 0, (1,1) at 2, then (-1,3) wraps 2 + 4 = 6 -> 2
      // (mod 4) over the earlier level; the end of block follows.
      {RunLevelCode::kChromaDc, "001 00  001 10  0001 111  1", kDc, -1, 4, 4, {{0, 2}, {32, -1}}, 18},
      // Four levels fill the maximum; "01 0" behind them is read and dropped.
      {RunLevelCode::kChromaDc, "01 0  01 0  01 0  01 1  01 0  01 0", kDc, -1, 4, 4, {{0, 1}, {16, 1}, {32, 1}, {48, -1}}, 15},
      // Chroma AC starts behind position 0: the first level goes to position 1.
      {RunLevelCode::kInter, "01 0  1", kJm20Zigzag4x4, 0, 16, 15, {{4, 1}}, 4},
      // A second half counts from 7: run 2 lands on position 10 of the double scan.
      {RunLevelCode::kIntra, "0001 000  1", kJm20DoubleScan4x4, 7, 16, 8, {{5, 1}}, 8},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> b = Bits(c.bits);
    MsbBitReader br;
    br.reset(b.data(), uint32_t(b.size()));
    int16_t block[64] = {};
    H264_JM20_readScan(&br, c.code, block, c.scan, c.prev, c.modulo, c.max);
    int16_t want[64] = {};
    for (auto [i, v] : c.want) want[i] = int16_t(v);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(block[i], want[i]) << c.bits << " at " << i;
    EXPECT_EQ(BitPosition(br), c.consumed) << c.bits;
  }
}

}  // namespace
}  // namespace nqmvr::h264v
