// Syntax "20" tables checked cell by cell against values typed by hand
// (never read from the decoder's own tables): every
// short run-level cell and the first long codeword of each run, every
// position of every scan and the wrap of each modulo, every cell of the
// mode-order table and every mode-pair codeword, direct vectors whose
// divisions are not exact, and the dequantisation rows and chroma map of
// the older quantiser range.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "codec/h264v/h264dec_internal.h"
#include "codec/h264v/macroblock_jm20.h"
#include "common/bit_reader.h"
#include "jm20_test_support.h"

namespace nqmvr::h264v {
namespace {

using jm20test::Bits;
using jm20test::Decoder;

// ---- expected values, typed by hand ----

// Short run-level cells {level, run} by [z - 1][info / 2].
constexpr int kInterCells[4][8][2] = {
    {{1, 0}},
    {{1, 1}, {1, 2}},
    {{2, 0}, {1, 3}, {1, 4}, {1, 5}},
    {{3, 0}, {2, 1}, {2, 2}, {1, 6}, {1, 7}, {1, 8}, {1, 9}, {4, 0}},
};
constexpr int kIntraCells[4][8][2] = {
    {{1, 0}},
    {{1, 1}, {2, 0}},
    {{1, 2}, {3, 0}, {4, 0}, {5, 0}},
    {{1, 3}, {1, 4}, {2, 1}, {3, 1}, {6, 0}, {7, 0}, {8, 0}, {9, 0}},
};
constexpr int kChromaDcCells[2][8][2] = {{{1, 0}}, {{2, 0}, {1, 1}}};

constexpr int kZigzag4x4[16] = {0, 4, 1, 2, 5, 8, 12, 9, 6, 3, 7, 10, 13, 14, 11, 15};
constexpr int kDouble4x4[16] = {0, 4, 8, 9, 10, 12, 13, 14, 1, 2, 5, 6, 3, 7, 11, 15};
// The 8x8 frame zig-zag in raster order (8 * row + column).
constexpr int kZigzag8x8Raster[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};
constexpr int kDouble8x8[4][16] = {
    {0, 17, 40, 41, 42, 50, 44, 53, 1, 3, 12, 20, 14, 29, 31, 39},
    {8, 18, 33, 48, 35, 57, 52, 54, 2, 4, 5, 27, 7, 37, 38, 47},
    {16, 25, 26, 56, 36, 58, 59, 61, 9, 11, 6, 28, 15, 30, 45, 55},
    {24, 32, 34, 49, 43, 51, 60, 62, 10, 19, 13, 21, 22, 23, 46, 63},
};
// Coefficient index (8 * column + row) of position i of 8x8 sub-scan k.
int SubScan8x8(int k, int i) {
  const int r = kZigzag8x8Raster[k + 4 * i];
  return 8 * (r % 8) + r / 8;
}

constexpr int kPairs[36][2] = {
    {0, 0}, {1, 0}, {0, 1}, {0, 2}, {1, 1}, {2, 0}, {3, 0}, {2, 1}, {1, 2}, {0, 3}, {0, 4}, {1, 3},
    {2, 2}, {3, 1}, {4, 0}, {5, 0}, {4, 1}, {3, 2}, {2, 3}, {1, 4}, {0, 5}, {1, 5}, {2, 4}, {3, 3},
    {4, 2}, {5, 1}, {5, 2}, {4, 3}, {3, 4}, {2, 5}, {3, 5}, {4, 4}, {5, 3}, {5, 4}, {4, 5}, {5, 5},
};
// [U + 1][L + 1][rank].
constexpr int kOrder[7][7][6] = {
    {{0, 0, 0, 0, 0, 0}, {0, 4, 5, 0, 0, 0}, {0, 4, 5, 0, 0, 0}, {0, 4, 5, 0, 0, 0},
     {0, 4, 5, 0, 0, 0}, {4, 0, 5, 0, 0, 0}, {5, 0, 4, 0, 0, 0}},
    {{0, 2, 1, 0, 0, 0}, {0, 4, 1, 3, 5, 2}, {0, 1, 4, 3, 2, 5}, {0, 1, 2, 3, 4, 5},
     {3, 0, 4, 1, 5, 2}, {4, 0, 3, 5, 1, 2}, {5, 4, 0, 3, 1, 2}},
    {{1, 0, 2, 0, 0, 0}, {1, 0, 4, 3, 2, 5}, {1, 0, 2, 4, 3, 5}, {1, 0, 2, 3, 4, 5},
     {3, 1, 0, 4, 2, 5}, {4, 0, 1, 5, 3, 2}, {0, 1, 5, 4, 3, 2}},
    {{2, 0, 1, 0, 0, 0}, {2, 3, 0, 4, 1, 5}, {2, 0, 3, 1, 4, 5}, {2, 1, 0, 3, 4, 5},
     {2, 3, 1, 0, 5, 4}, {2, 4, 0, 3, 5, 1}, {2, 0, 1, 4, 5, 3}},
    {{0, 1, 2, 0, 0, 0}, {3, 0, 4, 2, 1, 5}, {0, 3, 2, 1, 4, 5}, {3, 0, 2, 1, 4, 5},
     {3, 0, 4, 2, 1, 5}, {4, 3, 0, 5, 1, 2}, {5, 3, 0, 4, 1, 2}},
    {{0, 1, 2, 0, 0, 0}, {0, 4, 3, 1, 5, 2}, {0, 4, 1, 3, 2, 5}, {0, 4, 2, 1, 3, 5},
     {4, 0, 3, 5, 1, 2}, {4, 0, 3, 5, 1, 2}, {4, 5, 0, 3, 1, 2}},
    {{0, 1, 2, 0, 0, 0}, {0, 4, 3, 5, 1, 2}, {0, 1, 4, 3, 5, 2}, {0, 1, 3, 2, 4, 5},
     {3, 0, 5, 4, 1, 2}, {4, 0, 5, 3, 1, 2}, {5, 0, 4, 1, 3, 2}},
};

// ---- bit strings ----

// The codeword of z zeros, a 1 and the z info bits.
std::string Codeword(int z, uint32_t info) {
  std::string s(size_t(z), '0');
  s += '1';
  for (int i = z - 1; i >= 0; --i) s += ((info >> i) & 1) ? '1' : '0';
  return s + ' ';
}

std::string Ue(uint32_t v) {
  int z = 0;
  while (((uint64_t(v) + 1) >> (z + 1)) != 0) ++z;
  return Codeword(z, uint32_t(v + 1 - (1u << z)));
}

const char* CodeName(RunLevelCode c) {
  return c == RunLevelCode::kInter ? "inter" : c == RunLevelCode::kIntra ? "intra" : "chroma DC";
}

RunLevel DecodeOne(RunLevelCode code, const std::string& bits, uint32_t* used) {
  std::vector<uint8_t> b = Bits(bits);
  MsbBitReader br;
  br.reset(b.data(), uint32_t(b.size()));
  RunLevel rl = H264_runLevelFromCode(code, H264_readCodeInfo(&br));
  *used = jm20test::BitPosition(br);
  return rl;
}

void AtMacroblock(H264DecContext* ctx, int mbX, int mbY) {
  ctx->mbX = mbX;
  ctx->mbY = mbY;
  ctx->pixX = 16 * mbX;
  ctx->pixY = 16 * mbY;
  ctx->curMbInfo = ctx->mbInfo + mbY * (ctx->codedWidth / 16) + mbX;
}

// ---- run-level codes ----

TEST(Jm20CodeTables, EveryShortCellBothSigns) {
  struct Code {
    RunLevelCode code;
    int zMax;
    const int (*cells)[8][2];
  };
  const Code codes[] = {{RunLevelCode::kInter, 4, kInterCells},
                        {RunLevelCode::kIntra, 4, kIntraCells},
                        {RunLevelCode::kChromaDc, 2, kChromaDcCells}};
  for (const Code& c : codes)
    for (int z = 1; z <= c.zMax; ++z)
      for (uint32_t half = 0; half < (1u << (z - 1)); ++half)
        for (uint32_t sign : {0u, 1u}) {
          const std::string bits = Codeword(z, 2 * half + sign);
          uint32_t used = 0;
          const RunLevel rl = DecodeOne(c.code, bits, &used);
          const int level = c.cells[z - 1][half][0];
          EXPECT_EQ(rl.level, sign ? -level : level) << CodeName(c.code) << " " << bits;
          EXPECT_EQ(rl.run, c.cells[z - 1][half][1]) << CodeName(c.code) << " " << bits;
          EXPECT_EQ(used, uint32_t(2 * z + 1)) << bits;
        }
}

// The first long codeword of every run (z one above the short cells, the
// level's extra bits 0): inter level S[run] + 1, intra D[run] + 2 - 1,
// chroma DC T[run] + 1.
TEST(Jm20CodeTables, FirstLongCodewordOfEveryRun) {
  struct Row {
    RunLevelCode code;
    const char* bits;  // z zeros, 1, info
    int level, run;
  };
  const Row rows[] = {
      // inter, z 5: info = run << 1; S = 4 2 2 1 1 1 1 1 1 1 0 0 0 0 0 0
      {RunLevelCode::kInter, "00000 1 00000", 5, 0},
      {RunLevelCode::kInter, "00000 1 00010", 3, 1},
      {RunLevelCode::kInter, "00000 1 00100", 3, 2},
      {RunLevelCode::kInter, "00000 1 00110", 2, 3},
      {RunLevelCode::kInter, "00000 1 01000", 2, 4},
      {RunLevelCode::kInter, "00000 1 01010", 2, 5},
      {RunLevelCode::kInter, "00000 1 01100", 2, 6},
      {RunLevelCode::kInter, "00000 1 01110", 2, 7},
      {RunLevelCode::kInter, "00000 1 10000", 2, 8},
      {RunLevelCode::kInter, "00000 1 10010", 2, 9},
      {RunLevelCode::kInter, "00000 1 10100", 1, 10},
      {RunLevelCode::kInter, "00000 1 10110", 1, 11},
      {RunLevelCode::kInter, "00000 1 11000", 1, 12},
      {RunLevelCode::kInter, "00000 1 11010", 1, 13},
      {RunLevelCode::kInter, "00000 1 11100", 1, 14},
      {RunLevelCode::kInter, "00000 1 11110", 1, 15},
      // inter, z 6: the extra bit counts one, 2^(6 - 5) = 2
      {RunLevelCode::kInter, "000000 1 100000", 4 + 1 + 2, 0},
      {RunLevelCode::kInter, "000000 1 011111", -(0 + 0 + 2), 15},
      // intra, z 5: D = 9 3 1 1 1 0 0 0
      {RunLevelCode::kIntra, "00000 1 00000", 10, 0},
      {RunLevelCode::kIntra, "00000 1 00010", 4, 1},
      {RunLevelCode::kIntra, "00000 1 00100", 2, 2},
      {RunLevelCode::kIntra, "00000 1 00110", 2, 3},
      {RunLevelCode::kIntra, "00000 1 01000", 2, 4},
      {RunLevelCode::kIntra, "00000 1 01010", 1, 5},
      {RunLevelCode::kIntra, "00000 1 01100", 1, 6},
      {RunLevelCode::kIntra, "00000 1 01110", 1, 7},
      {RunLevelCode::kIntra, "00000 1 10001", -(9 + 1 + 1), 0},  // info >> 4 = 1
      {RunLevelCode::kIntra, "000000 1 000100", 1 + 0 + 4 - 1, 2},
      // chroma DC, z 3: T = 2 1 0 0
      {RunLevelCode::kChromaDc, "000 1 000", 3, 0},
      {RunLevelCode::kChromaDc, "000 1 010", 2, 1},
      {RunLevelCode::kChromaDc, "000 1 100", 1, 2},
      {RunLevelCode::kChromaDc, "000 1 111", -1, 3},
      {RunLevelCode::kChromaDc, "0000 1 1001", -(2 + 1 + 2), 0},
  };
  for (const Row& r : rows) {
    uint32_t used = 0;
    const RunLevel rl = DecodeOne(r.code, r.bits, &used);
    EXPECT_EQ(rl.level, r.level) << CodeName(r.code) << " " << r.bits;
    EXPECT_EQ(rl.run, r.run) << CodeName(r.code) << " " << r.bits;
  }
}

// ---- scans, through the residual reader ----

struct ScanSetup {
  const char* name;
  int32_t mbType;
  uint32_t flags;
  int32_t qp;
  int32_t cbp;
};

// Decodes `bits` as the residual of a macroblock and answers the
// coefficients.
std::vector<int16_t> ReadResidual(const ScanSetup& s, const std::string& bits) {
  Decoder d(16, 16);
  H264DecContext* ctx = d.ctx;
  AtMacroblock(ctx, 0, 0);
  ctx->curMbInfo->mbType = s.mbType;
  ctx->curMbInfo->codedBlocks = 0;
  ctx->encoderFlags = s.flags;
  ctx->qp = s.qp;
  ctx->cbp = s.cbp;
  std::vector<uint8_t> b = Bits(bits + std::string(64, '1'));
  ctx->bits.reset(b.data(), uint32_t(b.size()));
  std::vector<int16_t> c(384, 0);
  H264_JM20_readCoeffs(ctx, c.data());
  return c;
}

void ExpectOnly(const std::vector<int16_t>& c, std::initializer_list<std::pair<int, int>> want,
                const std::string& what) {
  std::vector<int16_t> expected(384, 0);
  for (auto [index, level] : want) expected[size_t(index)] = int16_t(level);
  for (int i = 0; i < 384; ++i) EXPECT_EQ(c[size_t(i)], expected[size_t(i)]) << what << " index " << i;
}

// Level +1 with the given run: the inter code's short cells cover runs
// 0..9, the long code (S[run] = 0) runs 10..15; the intra code's short cells
// runs 0..4, the long code (D[run] = 0) runs 5..7; chroma DC short runs 0, 1,
// long (T[run] = 0) 2, 3.
std::string One(RunLevelCode code, int run) {
  if (code == RunLevelCode::kInter) {
    static const char* kShort[10] = {"01 0",      "001 00",    "001 10",    "0001 010",  "0001 100",
                                     "0001 110",  "00001 0110", "00001 1000", "00001 1010", "00001 1100"};
    return run < 10 ? std::string(kShort[run]) + " " : Codeword(5, uint32_t(run) << 1);
  }
  if (code == RunLevelCode::kIntra) {
    static const char* kShort[5] = {"01 0", "001 00", "0001 000", "00001 0000", "00001 0010"};
    return run < 5 ? std::string(kShort[run]) + " " : Codeword(5, uint32_t(run) << 1);
  }
  static const char* kShort[2] = {"01 0", "001 10"};
  return run < 2 ? std::string(kShort[run]) + " " : Codeword(3, uint32_t(run) << 1);
}

TEST(Jm20CodeTables, EveryPositionOfEveryScan) {
  const std::string eob = "1 ";
  // 4x4 single scan (inter macroblock; cbp 1: blocks 0, 1, 4, 5).
  for (int p = 0; p < 16; ++p) {
    const auto c = ReadResidual({"single", 1, 0, 10, 1}, One(RunLevelCode::kInter, p) + eob + eob + eob + eob);
    ExpectOnly(c, {{kZigzag4x4[p], 1}}, "4x4 single position " + std::to_string(p));
  }
  // 4x4 double scan: intra 4x4 at QP 23; the second half counts from 7.
  for (int p = 0; p < 16; ++p) {
    const std::string block = p < 8 ? One(RunLevelCode::kIntra, p) + eob + eob
                                    : eob + One(RunLevelCode::kIntra, p - 8) + eob;
    const auto c = ReadResidual({"double", MB_TYPE_INTRA4X4, 0, 23, 1}, block + std::string(6, '1'));
    ExpectOnly(c, {{kDouble4x4[p], 1}}, "4x4 double position " + std::to_string(p));
  }
  // 8x8 single sub-scans (inter macroblock, quadrant 0).
  for (int k = 0; k < 4; ++k)
    for (int p = 0; p < 16; ++p) {
      std::string bits;
      for (int s = 0; s < 4; ++s) bits += s == k ? One(RunLevelCode::kInter, p) + eob : eob;
      const auto c = ReadResidual({"8x8 single", 1, 0x08, 10, 1}, bits);
      ExpectOnly(c, {{SubScan8x8(k, p), 1}}, "8x8 sub-scan " + std::to_string(k) + " position " + std::to_string(p));
    }
  // 8x8 double sub-scans (intra macroblock at QP 23), each two halves of 8.
  for (int k = 0; k < 4; ++k)
    for (int p = 0; p < 16; ++p) {
      std::string bits;
      for (int s = 0; s < 4; ++s) {
        if (s != k) {
          bits += eob + eob;
        } else {
          bits += p < 8 ? One(RunLevelCode::kIntra, p) + eob + eob : eob + One(RunLevelCode::kIntra, p - 8) + eob;
        }
      }
      const auto c = ReadResidual({"8x8 double", MB_TYPE_INTRA4X4, 0x08, 23, 1}, bits);
      ExpectOnly(c, {{kDouble8x8[k][p], 1}},
                 "8x8 double sub-scan " + std::to_string(k) + " position " + std::to_string(p));
    }
  // Chroma DC: the four DC positions of a plane in raster order of its
  // blocks (Cb at 256, Cr at 320).
  for (int plane = 0; plane < 2; ++plane)
    for (int p = 0; p < 4; ++p) {
      const std::string dc = One(RunLevelCode::kChromaDc, p) + eob;
      const auto c = ReadResidual({"chroma DC", 1, 0, 10, 16}, plane == 0 ? dc + eob : eob + dc);
      ExpectOnly(c, {{256 + 64 * plane + 16 * p, 1}}, "chroma DC position " + std::to_string(p));
    }
  // Chroma AC: the zig-zag from position 1, every block.
  for (int b = 0; b < 8; ++b)
    for (int p = 0; p < 15; ++p) {
      std::string bits = eob + eob;
      for (int i = 0; i < 8; ++i) bits += i == b ? One(RunLevelCode::kInter, p) + eob : eob;
      const auto c = ReadResidual({"chroma AC", 1, 0, 10, 32}, bits);
      ExpectOnly(c, {{256 + 16 * b + kZigzag4x4[p + 1], 1}},
                 "chroma AC block " + std::to_string(b) + " run " + std::to_string(p));
    }
}

TEST(Jm20CodeTables, PositionsWrapByTheirModulo) {
  const std::string eob = "1 ";
  const std::string inter15 = One(RunLevelCode::kInter, 15);
  struct Row {
    ScanSetup setup;
    std::string bits;
    std::vector<std::pair<int, int>> want;
  };
  const Row rows[] = {
      // 4x4 single, modulo 16: run 15 reaches position 15, the next run 0
      // wraps to position 0. Level -2 run 0 is "001 01" in the intra code but
      // (1, 2) in the inter code: use the inter (2, 0) cell "0001 001" = -2.
      {{"single mod 16", 1, 0, 10, 1}, inter15 + "0001 001 " + eob + eob + eob + eob, {{15, 1}, {0, -2}}},
      // 4x4 double, first half: positions are taken modulo 16, so run 7 then
      // run 0 lands on position 8 (index 1), the first of the second half.
      {{"double first half mod 16", MB_TYPE_INTRA4X4, 0, 23, 1},
       Codeword(5, 7 << 1) + "01 1 " + eob + eob + std::string(6, '1'),
       {{14, 1}, {1, -1}}},
      // 8x8 double, first half, modulo 8: run 7 then run 0 wraps to 0.
      {{"8x8 double first half mod 8", MB_TYPE_INTRA4X4, 0x08, 23, 1},
       Codeword(5, 7 << 1) + "01 1 " + eob + eob + eob + eob + eob + eob + eob,
       {{53, 1}, {0, -1}}},
      // 8x8 double, second half, modulo 16: from 7, run 7 reaches 15, run 0
      // wraps to position 0.
      {{"8x8 double second half mod 16", MB_TYPE_INTRA4X4, 0x08, 23, 1},
       eob + Codeword(5, 7 << 1) + "01 1 " + eob + eob + eob + eob + eob + eob + eob,
       {{39, 1}, {0, -1}}},
      // Chroma DC, modulo 4: run 3 then run 1 wraps to position 1.
      {{"chroma DC mod 4", 1, 0, 10, 16}, Codeword(3, 3 << 1) + "001 11 " + eob + eob, {{256 + 48, 1}, {256 + 16, -1}}},
      // Chroma AC, modulo 16 from position 0: run 14 reaches 15, run 0 wraps
      // to position 0 (the DC slot).
      {{"chroma AC mod 16", 1, 0, 10, 32},
       eob + eob + One(RunLevelCode::kInter, 14) + "01 1 " + eob + std::string(7, '1'),
       {{256 + 15, 1}, {256 + 0, -1}}},
  };
  for (const Row& r : rows) {
    const auto c = ReadResidual(r.setup, r.bits);
    std::vector<int16_t> expected(384, 0);
    for (auto [i, l] : r.want) expected[size_t(i)] = int16_t(l);
    for (int i = 0; i < 384; ++i) EXPECT_EQ(c[size_t(i)], expected[size_t(i)]) << r.setup.name << " index " << i;
  }
}

// Each scan stops at its maximum of levels (16 single or 8x8 sub-scan, 8
// per half, 4 chroma DC, 15 chroma AC): the codeword after the last level (-1 here) is read and
// dropped, and the next scan starts right behind it.
TEST(Jm20CodeTables, EachScanStopsAtItsMaximum) {
  const std::string eob = "1 ", one = "01 0 ", minus = "01 1 ";
  auto times = [](const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  struct Row {
    ScanSetup setup;
    std::string bits;
    std::vector<std::pair<int, int>> want;
  };
  std::vector<std::pair<int, int>> single, single8x8, doubleHalf, doubleHalf8x8, chromaAc;
  for (int p = 0; p < 16; ++p) single8x8.push_back({SubScan8x8(0, p), 1});
  single8x8.push_back({SubScan8x8(1, 0), -1});
  for (int p = 0; p < 16; ++p) single.push_back({kZigzag4x4[p], 1});
  single.push_back({16, -1});  // block 1, position 0
  for (int p = 0; p < 8; ++p) doubleHalf.push_back({kDouble4x4[p], 1});
  doubleHalf.push_back({16 + kDouble4x4[0], -1});
  for (int p = 0; p < 8; ++p) doubleHalf8x8.push_back({kDouble8x8[0][p], 1});
  for (int p = 8; p < 16; ++p) doubleHalf8x8.push_back({kDouble8x8[0][p], 1});
  doubleHalf8x8.push_back({kDouble8x8[1][0], -1});
  for (int p = 1; p < 16; ++p) chromaAc.push_back({256 + kZigzag4x4[p], 1});
  chromaAc.push_back({256 + 16 + kZigzag4x4[1], -1});
  const Row rows[] = {
      {{"4x4 single", 1, 0, 10, 1}, times(one, 16) + minus + minus + eob + eob + eob, single},
      {{"8x8 single sub-scan", 1, 0x08, 10, 1}, times(one, 16) + minus + minus + eob + eob + eob, single8x8},
      {{"4x4 double half", MB_TYPE_INTRA4X4, 0, 23, 1},
       times(one, 8) + minus + eob + minus + eob + eob + times(eob, 4), doubleHalf},
      {{"8x8 double halves", MB_TYPE_INTRA4X4, 0x08, 23, 1},
       times(one, 8) + minus + times(one, 8) + minus + minus + eob + eob + times(eob, 4), doubleHalf8x8},
      {{"chroma DC", 1, 0, 10, 16}, times(one, 4) + minus + minus + eob, {{256, 1}, {272, 1}, {288, 1}, {304, 1}, {320, -1}}},
      {{"chroma AC", 1, 0, 10, 32}, eob + eob + times(one, 15) + minus + minus + eob + times(eob, 6), chromaAc},
  };
  for (const Row& r : rows) {
    const auto c = ReadResidual(r.setup, r.bits);
    std::vector<int16_t> expected(384, 0);
    for (auto [i, l] : r.want) expected[size_t(i)] = int16_t(l);
    for (int i = 0; i < 384; ++i) EXPECT_EQ(c[size_t(i)], expected[size_t(i)]) << r.setup.name << " index " << i;
  }
}

// QP 23 reads intra blocks with the double scan, QP 24 with the single scan:
// the same codeword (intra (2, 0) = inter (1, 2)) lands elsewhere.
TEST(Jm20CodeTables, DoubleScanUpToQp23) {
  struct Row {
    ScanSetup setup;
    int index, level;
  };
  const Row rows[] = {
      {{"4x4 QP 23", MB_TYPE_INTRA4X4, 0, 23, 1}, 0, 2},
      {{"4x4 QP 24", MB_TYPE_INTRA4X4, 0, 24, 1}, kZigzag4x4[2], 1},
      {{"8x8 QP 23", MB_TYPE_INTRA4X4, 0x08, 23, 1}, 0, 2},
      {{"8x8 QP 24", MB_TYPE_INTRA4X4, 0x08, 24, 1}, SubScan8x8(0, 2), 1},
      // Intra 16x16 macroblocks never take the double scan.
      {{"16x16 QP 0", MB_TYPE_INTRA16X16, 0, 0, 1}, kZigzag4x4[2], 1},
  };
  for (const Row& r : rows) {
    const auto c = ReadResidual(r.setup, "001 10 " + std::string(16, '1'));
    ExpectOnly(c, {{r.index, r.level}}, r.setup.name);
  }
}

// ---- intra modes ----

// Every cell (U, L, rank) of the order table: the first pair of the
// macroblock names block (0, 0) by rank r0 for its upper and left modes.
TEST(Jm20CodeTables, EveryCellOfTheModeOrderTable) {
  Decoder d(32, 32);
  H264DecContext* ctx = d.ctx;
  const int pitch = 8;
  const uint32_t kRankFirst[6] = {0, 1, 5, 6, 14, 15};  // pairs (r, 0)
  for (int u = -1; u <= 5; ++u)
    for (int l = -1; l <= 5; ++l)
      for (int rank = 0; rank < 6; ++rank) {
        const int mbX = l < 0 ? 0 : 1, mbY = u < 0 ? 0 : 1;
        std::memset(ctx->intraModes, 0, 64);
        if (u >= 0) ctx->intraModes[(4 * mbY - 1) * pitch + 4 * mbX] = int8_t(u);
        if (l >= 0) ctx->intraModes[4 * mbY * pitch + 4 * mbX - 1] = int8_t(l);
        AtMacroblock(ctx, mbX, mbY);
        std::string bits = Ue(kRankFirst[rank]);
        for (int i = 1; i < 8; ++i) bits += Ue(0);
        std::vector<uint8_t> b = Bits(bits);
        ctx->bits.reset(b.data(), uint32_t(b.size()));
        ASSERT_TRUE(H264_JM20_readIntra4x4Modes(ctx));
        EXPECT_EQ(ctx->intraModes[4 * mbY * pitch + 4 * mbX], kOrder[u + 1][l + 1][rank])
            << "U " << u << " L " << l << " rank " << rank;
      }
}

// Modes 6..8 left by pictures of the other syntax enter the order table as
// mode 0 (the table has no row or column for them).
TEST(Jm20CodeTables, StaleModesOfTheOtherSyntaxCountAsZero) {
  Decoder d(32, 32);
  H264DecContext* ctx = d.ctx;
  const int pitch = 8;
  for (int stale : {6, 7, 8})
    for (bool staleAbove : {false, true})
      for (uint32_t k : {0u, 1u, 5u, 6u, 14u, 15u}) {
        std::memset(ctx->intraModes, 0, 64);
        // The other neighbour is 3, so that rows and columns differ.
        ctx->intraModes[3 * pitch + 4] = int8_t(staleAbove ? stale : 3);
        ctx->intraModes[4 * pitch + 3] = int8_t(staleAbove ? 3 : stale);
        AtMacroblock(ctx, 1, 1);
        std::string bits = Ue(k);
        for (int i = 1; i < 8; ++i) bits += Ue(0);
        std::vector<uint8_t> b = Bits(bits);
        ctx->bits.reset(b.data(), uint32_t(b.size()));
        ASSERT_TRUE(H264_JM20_readIntra4x4Modes(ctx));
        const int want = staleAbove ? kOrder[0 + 1][3 + 1][kPairs[k][0]] : kOrder[3 + 1][0 + 1][kPairs[k][0]];
        EXPECT_EQ(ctx->intraModes[4 * pitch + 4], want) << "stale " << stale << " above " << staleAbove << " pair " << k;
      }
}

// Every mode-pair codeword: above modes 0 and a left mode 0, so both
// blocks of the first pair see rows that are permutations.
TEST(Jm20CodeTables, EveryModePairCodeword) {
  Decoder d(32, 32);
  H264DecContext* ctx = d.ctx;
  const int pitch = 8;
  for (uint32_t k = 0; k < 36; ++k) {
    std::memset(ctx->intraModes, 0, 64);
    AtMacroblock(ctx, 1, 1);
    std::string bits = Ue(k);
    for (int i = 1; i < 8; ++i) bits += Ue(0);
    std::vector<uint8_t> b = Bits(bits);
    ctx->bits.reset(b.data(), uint32_t(b.size()));
    ASSERT_TRUE(H264_JM20_readIntra4x4Modes(ctx));
    const int m0 = kOrder[1][1][kPairs[k][0]];
    const int m1 = kOrder[1][m0 + 1][kPairs[k][1]];
    EXPECT_EQ(ctx->intraModes[4 * pitch + 4], m0) << "pair " << k;
    EXPECT_EQ(ctx->intraModes[4 * pitch + 5], m1) << "pair " << k;
  }
}

// Block 2 of an 8x8 macroblock takes its left mode from the lower 8x8 block
// of the left neighbour, not the upper one.
TEST(Jm20CodeTables, EightByEightBlockTwoLeftNeighbour) {
  Decoder d(32, 32);
  H264DecContext* ctx = d.ctx;
  const int pitch = 4;  // 8x8 blocks per row
  std::memset(ctx->intraModes, 0, 64);
  ctx->intraModes[1 * pitch + 2] = 2;  // above block 0
  ctx->intraModes[1 * pitch + 3] = 5;  // above block 1
  ctx->intraModes[2 * pitch + 1] = 3;  // left of block 0
  ctx->intraModes[3 * pitch + 1] = 1;  // left of block 2
  AtMacroblock(ctx, 1, 1);
  // j = 0 (ranks 0, 0), k = 1 (ranks 1, 0).
  std::vector<uint8_t> b = Bits(Ue(0) + Ue(1));
  ctx->bits.reset(b.data(), uint32_t(b.size()));
  ASSERT_TRUE(H264_JM20_SetIntra8x8PredMode(ctx));
  const int b0 = kOrder[2 + 1][3 + 1][0];    // U 2, L 3 -> 2
  const int b1 = kOrder[5 + 1][b0 + 1][0];   // U 5, L 2 -> 0
  const int b2 = kOrder[b0 + 1][1 + 1][1];   // U 2, L 1 -> 0 (L 3 would give 3)
  const int b3 = kOrder[b1 + 1][b2 + 1][0];  // U 0, L 0 -> 0
  ASSERT_NE(b2, kOrder[b0 + 1][3 + 1][1]);
  EXPECT_EQ(ctx->intraModes[2 * pitch + 2], b0);
  EXPECT_EQ(ctx->intraModes[2 * pitch + 3], b1);
  EXPECT_EQ(ctx->intraModes[3 * pitch + 2], b2);
  EXPECT_EQ(ctx->intraModes[3 * pitch + 3], b3);
}

// ---- direct vectors ----

// Divisions that are not exact truncate toward zero (floor would give -4
// for -10 / 3); bilinear prediction then truncates each component to even.
TEST(Jm20CodeTables, DirectVectorsTruncateTowardZero) {
  Decoder d(48, 48);
  H264DecContext* ctx = d.ctx;
  ctx->curRefSet = &ctx->refSet[0];
  struct Case {
    uint32_t flags;
    int bIndex, trp;
    MotionVector col, fwd, bwd;
  };
  const Case cases[] = {
      {0x01, 1, 3, {-10, 7}, {-3, 2}, {6, -4}},
      {0x01, 2, 3, {-10, 5}, {-6, 3}, {3, -1}},
      {0x02, 2, 3, {10, -5}, {6, -3}, {-3, 1}},
      {0x00, 1, 3, {-10, 7}, {-2, 2}, {6, -4}},
      {0x00, 2, 3, {-10, 5}, {-6, 2}, {2, 0}},
      {0x00, 1, 3, {11, -11}, {2, -2}, {-6, 6}},
  };
  for (const Case& c : cases) {
    AtMacroblock(ctx, 1, 1);
    ctx->encoderFlags = c.flags;
    ctx->bIndex = c.bIndex;
    ctx->trp = c.trp;
    ctx->curRefSet->mv[4] = c.col;
    ASSERT_TRUE(H264_JM20_predictDirectMv(ctx));
    EXPECT_EQ(ctx->directMvFwd[4].x, c.fwd.x) << c.flags << " " << c.col.x << " i " << c.bIndex;
    EXPECT_EQ(ctx->directMvFwd[4].y, c.fwd.y) << c.flags << " " << c.col.y << " i " << c.bIndex;
    EXPECT_EQ(ctx->directMvBwd[4].x, c.bwd.x) << c.flags << " " << c.col.x << " i " << c.bIndex;
    EXPECT_EQ(ctx->directMvBwd[4].y, c.bwd.y) << c.flags << " " << c.col.y << " i " << c.bIndex;
  }
}

// ---- the older quantiser range ----

TEST(Jm20CodeTables, OlderQuantiserRows) {
  // (s0, s1, s2) by (QP + 8) mod 6, shifted by (QP + 8) / 6.
  const int older[6][3] = {{16, 26, 20}, {18, 29, 23}, {20, 32, 25}, {22, 36, 28}, {25, 40, 32}, {28, 45, 36}};
  // Chroma QP for QP 17..39.
  const int chromaAbove16[23] = {17, 17, 18, 19, 20, 20, 21, 22, 22, 23, 23, 24,
                                 24, 25, 25, 26, 26, 26, 27, 27, 27, 28, 28};
  auto row = [&](int qp) {
    const int* s = older[(qp + 8) % 6];
    const int sh = (qp + 8) / 6;
    return std::vector<int>{s[0] << sh, s[2] << sh, s[0] << sh, s[2] << sh,
                            s[2] << sh, s[1] << sh, s[2] << sh, s[1] << sh};
  };
  // One QP per residue, by hand: (QP, row[0], row[1], row[5], chroma QP).
  struct Row {
    int qp, r0, r1, r5, chromaQp;
  };
  const Row rows[] = {{-8, 16, 20, 26, -8},      {-1, 36, 46, 58, -1},      {6, 80, 100, 128, 6},
                      {13, 176, 224, 288, 13},   {20, 400, 512, 640, 19},   {39, 3584, 4608, 5760, 28}};
  Decoder d(16, 16);
  H264DecContext* ctx = d.ctx;
  ctx->encoderFlags = 0;
  ctx->syntaxVersion = 20;
  for (const Row& r : rows) {
    ctx->qp = r.qp;
    ASSERT_EQ(H264_setQuantTables(ctx), 1) << r.qp;
    EXPECT_EQ(ctx->lumaDequant[0], r.r0) << r.qp;
    EXPECT_EQ(ctx->lumaDequant[1], r.r1) << r.qp;
    EXPECT_EQ(ctx->lumaDequant[5], r.r5) << r.qp;
    EXPECT_EQ(H264_olderChromaQp(r.qp), r.chromaQp) << r.qp;
  }
  // Every QP of the range: all eight factors, and the chroma row at the
  // chroma QP of the older map.
  for (int qp = -8; qp <= 39; ++qp) {
    const int cq = qp <= 16 ? qp : chromaAbove16[qp - 17];
    EXPECT_EQ(H264_olderChromaQp(qp), cq) << qp;
    ctx->qp = qp;
    ASSERT_EQ(H264_setQuantTables(ctx), 1) << qp;
    const auto want = row(qp), wantC = row(cq);
    for (int i = 0; i < 8; ++i) {
      EXPECT_EQ(ctx->lumaDequant[i], want[size_t(i)]) << qp << " " << i;
      EXPECT_EQ(ctx->chromaDequant[i], wantC[size_t(i)]) << qp << " chroma " << i;
    }
  }
}

}  // namespace
}  // namespace nqmvr::h264v
