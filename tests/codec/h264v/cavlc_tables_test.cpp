// The CAVLC tables built at creation decode every code of their lists, and
// the pool is used as the decoder's layout expects.
#include "codec/h264v/cavlc_tables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "common/bit_reader.h"
#include "h264v_test_support.h"

namespace nqmvr::h264v {
namespace {

// Bits of `code` (n bits) followed by `tail` bits, in a small buffer.
struct CodeBuffer {
  uint8_t bytes[8] = {};
  MsbBitReader br{};
  CodeBuffer(uint32_t code, int n, uint32_t tail = 0x5A5A5A5Au) {
    uint64_t v = (uint64_t(code) << (64 - n)) | (uint64_t(tail) >> n);
    for (int i = 0; i < 8; ++i) bytes[i] = uint8_t(v >> (56 - 8 * i));
    br.reset(bytes, 8);
  }
  uint32_t Consumed() const { return uint32_t(br.pos); }
};

TEST(CavlcTablesTest, CoeffTokenTablesDecodeEveryCode) {
  test::TestDecoder dec(176, 144);
  ASSERT_NE(dec.ctx, nullptr);
  static constexpr int kUsed[4] = {520, 332, 280, 256};
  for (int t = 0; t < 4; ++t) {
    const VlcTable& table = dec.ctx->coeffTokenTables[t];
    EXPECT_EQ(table.used, kUsed[t]) << t;
    for (int s = 0; s < 68; ++s) {
      const VlcCode& c = kCoeffTokenCodes[t][s];
      if (c.length == 0) continue;
      for (uint32_t tail : {0u, 0xFFFFFFFFu, 0x5A5A5A5Au}) {
        CodeBuffer b(c.code, c.length, tail);
        EXPECT_EQ(H264_readCoeffTokenSymbol(&b.br, &table), s) << t << " " << s;
        EXPECT_EQ(b.Consumed(), c.length) << t << " " << s;
      }
    }
  }
  EXPECT_EQ(dec.ctx->vlcChunksUsed, 8u);
}

TEST(CavlcTablesTest, CodeListsArePrefixFree) {
  // Building a table from two codes that share a prefix fails.
  test::TestDecoder dec(176, 144);
  ASSERT_NE(dec.ctx, nullptr);
  const VlcCode clash[2] = {{2, 1}, {3, 2}};  // 01 and 010
  VlcTable table{};
  dec.ctx->vlcChunksUsed = 8;
  EXPECT_LT(H264_buildVlcTable(dec.ctx, &table, clash, 2, 8, 0, 0), 0);
  // The pool is exhausted after its ninth chunk.
  dec.ctx->vlcChunksUsed = 8;
  VlcTable big{};
  const VlcCode one[1] = {{1, 1}};
  EXPECT_GE(H264_buildVlcTable(dec.ctx, &big, one, 1, 8, 0, 0), 0);
  VlcTable none{};
  EXPECT_LT(H264_buildVlcTable(dec.ctx, &none, one, 1, 8, 0, 0), 0);
}

TEST(CavlcTablesTest, TotalZerosDecodeEveryCode) {
  test::TestDecoder dec(176, 144);
  ASSERT_NE(dec.ctx, nullptr);
  for (int t = 1; t <= 15; ++t) {
    for (int v = 0; v <= 16 - t; ++v) {
      const VlcCode& c = kTotalZerosCodes[t - 1][v];
      ASSERT_GT(c.length, 0);
      CodeBuffer b(c.code, c.length, 0xFFFFFFFFu);
      EXPECT_EQ(H264_readTotalZeros(&b.br, dec.ctx, t), v) << t;
      EXPECT_EQ(b.Consumed(), c.length) << t << " " << v;
    }
  }
  // The short rows as the standard writes them: for TotalCoeff 11..15 the
  // all-zero code is total_zeros 0.
  const std::vector<const char*> rows[5] = {{"0000", "0001", "001", "010", "1", "011"},
                                            {"0000", "0001", "01", "1", "001"},
                                            {"000", "001", "1", "01"},
                                            {"00", "01", "1"},
                                            {"0", "1"}};
  for (int t = 11; t <= 15; ++t)
    for (size_t z = 0; z < rows[t - 11].size(); ++z) {
      const char* code = rows[t - 11][z];
      uint32_t v = 0;
      int n = 0;
      for (; code[n]; ++n) v = (v << 1) | uint32_t(code[n] == '1');
      CodeBuffer b(v, n, 0x5A5A5A5Au);
      EXPECT_EQ(H264_readTotalZeros(&b.br, dec.ctx, t), int(z)) << t << " " << code;
    }
  // Nine zero bits are no code for TotalCoeff 1; they read as 15.
  CodeBuffer zeros(0, 9, 0);
  EXPECT_EQ(H264_readTotalZeros(&zeros.br, dec.ctx, 1), 15);
  EXPECT_EQ(zeros.Consumed(), 9u);
}

TEST(CavlcTablesTest, FixedLookups) {
  struct Case {
    uint32_t code;
    int n;
    int value;
  };
  // Chroma DC coefficient tokens: symbol 4 * TotalCoeff + TrailingOnes.
  for (const Case& c : {Case{1, 2, 0}, Case{1, 1, 5}, Case{7, 6, 4}, Case{1, 3, 10},
                        Case{0, 7, 19}, Case{3, 8, 17}, Case{5, 6, 15}}) {
    CodeBuffer b(c.code, c.n);
    EXPECT_EQ(H264_readChromaDcCoeffToken(&b.br), c.value);
    EXPECT_EQ(b.Consumed(), uint32_t(c.n));
  }
  // run_before above six zeros left: 111 is 0, 001 is 6, 0001 is 7, and
  // ten zeros then 1 is 14.
  for (const Case& c : {Case{7, 3, 0}, Case{1, 3, 6}, Case{1, 4, 7}, Case{1, 11, 14}}) {
    CodeBuffer b(c.code, c.n, 0);
    EXPECT_EQ(H264_readRunBefore(&b.br, 9), c.value);
    EXPECT_EQ(b.Consumed(), uint32_t(c.n));
  }
  // zerosLeft 6: 000 is 1, 101 is 5.
  for (const Case& c : {Case{0, 3, 1}, Case{5, 3, 5}, Case{3, 2, 0}}) {
    CodeBuffer b(c.code, c.n);
    EXPECT_EQ(H264_readRunBefore(&b.br, 6), c.value);
    EXPECT_EQ(b.Consumed(), uint32_t(c.n));
  }
  // Chroma DC total_zeros for TotalCoeff 1: 000 is 3.
  CodeBuffer tz(0, 3);
  EXPECT_EQ(H264_readChromaDcTotalZeros(&tz.br, 1), 3);
}

// The small codes, every code of each list as the standard writes it.
TEST(CavlcTablesTest, FixedLookupsDecodeEveryCode) {
  auto bits = [](const char* s) {
    uint32_t v = 0;
    int n = 0;
    for (; s[n]; ++n) v = (v << 1) | uint32_t(s[n] == '1');
    return std::pair<uint32_t, int>(v, n);
  };
  // Chroma DC coefficient tokens by symbol 4 * TotalCoeff + TrailingOnes.
  const std::pair<int, const char*> tokens[] = {
      {0, "01"},       {4, "000111"},   {5, "1"},       {8, "000100"},  {9, "000110"},
      {10, "001"},     {12, "000011"},  {13, "0000011"}, {14, "0000010"}, {15, "000101"},
      {16, "000010"},  {17, "00000011"}, {18, "00000010"}, {19, "0000000"}};
  for (const auto& [symbol, code] : tokens) {
    auto [v, n] = bits(code);
    for (uint32_t tail : {0u, 0xFFFFFFFFu}) {
      CodeBuffer b(v, n, tail);
      EXPECT_EQ(H264_readChromaDcCoeffToken(&b.br), symbol) << code;
      EXPECT_EQ(b.Consumed(), uint32_t(n)) << code;
    }
  }
  // Chroma DC total_zeros for TotalCoeff 1..3.
  const std::vector<const char*> tz[3] = {{"1", "01", "001", "000"}, {"1", "01", "00"}, {"1", "0"}};
  for (int t = 1; t <= 3; ++t)
    for (size_t z = 0; z < tz[t - 1].size(); ++z) {
      auto [v, n] = bits(tz[t - 1][z]);
      CodeBuffer b(v, n, 0xFFFFFFFFu);
      EXPECT_EQ(H264_readChromaDcTotalZeros(&b.br, t), int(z)) << t;
      EXPECT_EQ(b.Consumed(), uint32_t(n));
    }
  // run_before for zerosLeft 1..6 and above.
  const std::vector<const char*> runs[7] = {
      {"1", "0"},
      {"1", "01", "00"},
      {"11", "10", "01", "00"},
      {"11", "10", "01", "001", "000"},
      {"11", "10", "011", "010", "001", "000"},
      {"11", "000", "001", "011", "010", "101", "100"},
      {"111", "110", "101", "100", "011", "010", "001", "0001", "00001", "000001", "0000001",
       "00000001", "000000001", "0000000001", "00000000001"}};
  for (int zl = 1; zl <= 7; ++zl)
    for (size_t r = 0; r < runs[zl - 1].size(); ++r) {
      auto [v, n] = bits(runs[zl - 1][r]);
      for (uint32_t tail : {0u, 0xFFFFFFFFu}) {
        CodeBuffer b(v, n, tail);
        EXPECT_EQ(H264_readRunBefore(&b.br, zl == 7 ? 14 : zl), int(r)) << zl;
        EXPECT_EQ(b.Consumed(), uint32_t(n));
      }
    }
}

TEST(CavlcTablesTest, CodedBlockPattern) {
  CodeBuffer zero(1, 1);  // ue 0
  EXPECT_EQ(H264_readCbp(&zero.br, 0), 47);
  CodeBuffer inter(1, 1);
  EXPECT_EQ(H264_readCbp(&inter.br, 1), 0);
  // ue 47 is the last entry, 48 is refused.
  CodeBuffer last(48, 11);
  EXPECT_EQ(H264_readCbp(&last.br, 1), 41);
  CodeBuffer over(49, 11);
  EXPECT_EQ(H264_readCbp(&over.br, 1), -1);
}

}  // namespace
}  // namespace nqmvr::h264v
