// Syntax "20" macroblock building blocks on a live context: intra mode
// pairs through the rank tables (cells read off the tables by hand), direct
// vectors by the temporal ratio, the scan choice by QP, and the watermark
// bytes.
#include <gtest/gtest.h>

#include <cstring>

#include "codec/h264v/macroblock_jm20.h"
#include "common/bit_reader.h"
#include "jm20_test_support.h"

namespace nqmvr::h264v {
namespace {

using jm20test::Bits;
using jm20test::Decoder;
using jm20test::Messages;

void AtMacroblock(H264DecContext* ctx, int mbX, int mbY) {
  ctx->mbX = mbX;
  ctx->mbY = mbY;
  ctx->pixX = 16 * mbX;
  ctx->pixY = 16 * mbY;
  ctx->curMbInfo = ctx->mbInfo + mbY * (ctx->codedWidth / 16) + mbX;
}

std::vector<uint8_t> UeBits(std::initializer_list<uint32_t> values) {
  test::Jm20BitWriter w;
  for (uint32_t v : values) w.Ue(v);
  w.Put(0, 32);
  return w.Bytes();
}

TEST(Jm20IntraModes, PairsThroughTheRankTables) {
  Decoder d(32, 32);
  H264DecContext* ctx = d.ctx;
  AtMacroblock(ctx, 1, 1);
  const int pitch = 8;
  int8_t* modes = ctx->intraModes;
  // Modes above the macroblock (the last is a stale value of the other
  // syntax, counted as 0) and to its left.
  const int8_t above[4] = {3, 1, 5, 8};
  const int8_t left[4] = {2, 4, 0, 1};
  for (int i = 0; i < 4; ++i) {
    modes[3 * pitch + 4 + i] = above[i];
    modes[(4 + i) * pitch + 3] = left[i];
  }
  auto b = UeBits({0, 1, 2, 3, 4, 5, 6, 35});
  ctx->bits.reset(b.data(), uint32_t(b.size()));
  ASSERT_TRUE(H264_JM20_readIntra4x4Modes(ctx));
  // E.g. pair 0 (ranks 0, 0): U 3, L 2 -> 3; then U 1, L 3 -> 3. Pair 35
  // (5, 5) for blocks (2, 3), (3, 3): U 2, L 4 -> 1; then U 0, L 1 -> 5.
  const int8_t want[4][4] = {{3, 3, 3, 0}, {3, 3, 3, 4}, {0, 0, 2, 0}, {4, 4, 1, 5}};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(modes[(4 + y) * pitch + 4 + x], want[y][x]) << x << "," << y;
}

TEST(Jm20IntraModes, EightByEightPairsAndRefusedCodewords) {
  Decoder d(32, 32);
  H264DecContext* ctx = d.ctx;
  AtMacroblock(ctx, 0, 0);
  // Pair 2 (0, 1): 0 (no neighbours), then 4 for U -1, L 0. Pair 5 (2, 0):
  // block 2 has U 0, L -1 -> rank 2 is 1; block 3 has U 4, L 1 -> 0.
  auto b = UeBits({2, 5});
  ctx->bits.reset(b.data(), uint32_t(b.size()));
  ASSERT_TRUE(H264_JM20_SetIntra8x8PredMode(ctx));
  EXPECT_EQ(ctx->intraModes[0], 0);
  EXPECT_EQ(ctx->intraModes[1], 4);
  EXPECT_EQ(ctx->intraModes[4], 1);
  EXPECT_EQ(ctx->intraModes[5], 0);

  struct Case {
    bool eight;
    std::initializer_list<uint32_t> codes;
    const char* message;
  };
  const Case cases[] = {
      {false, {0, 0, 36}, "ERROR!!! ipred[2] = 36\n"},
      {true, {36, 0}, "ERROR!!! H264_JM20_SetIntra8x8PredMode (2 2)\n"},
      {true, {0, 40}, "ERROR!!! H264_JM20_SetIntra8x8PredMode (2 2)\n"},
  };
  AtMacroblock(ctx, 1, 1);
  for (const Case& c : cases) {
    auto bits = UeBits(c.codes);
    ctx->bits.reset(bits.data(), uint32_t(bits.size()));
    Messages m;
    EXPECT_FALSE(c.eight ? H264_JM20_SetIntra8x8PredMode(ctx) : H264_JM20_readIntra4x4Modes(ctx));
    EXPECT_EQ(m.Text(), c.message);
  }
}

TEST(Jm20Direct, VectorsByTheTemporalRatio) {
  Decoder d(48, 48);
  H264DecContext* ctx = d.ctx;
  ctx->curRefSet = &ctx->refSet[0];
  struct Case {
    uint32_t flags;
    int mbX, mbY, bIndex, trp;
    MotionVector col, fwd, bwd;
  };
  const Case cases[] = {
      // bIndex 1, trp 3, (-9, 6): forward (-3, 2), backward (6, -4); bilinear
      // prediction makes them even by truncation.
      {0x01, 1, 1, 1, 3, {-9, 6}, {-3, 2}, {6, -4}},
      {0x02, 1, 1, 1, 3, {-9, 6}, {-3, 2}, {6, -4}},
      {0x00, 1, 1, 1, 3, {-9, 6}, {-2, 2}, {6, -4}},
      // First column: -130 is raised to -120 (six-tap) or -124 (four-tap only).
      {0x01, 0, 1, 1, 1, {-130, 0}, {-120, 0}, {0, 0}},
      {0x03, 0, 1, 1, 1, {-130, 0}, {-120, 0}, {0, 0}},
      {0x02, 0, 1, 1, 1, {-130, 0}, {-124, 0}, {0, 0}},
      {0x00, 0, 1, 1, 1, {-130, 0}, {-130, 0}, {0, 0}},
      // Last column and last row: lowered to 116 or 120.
      {0x01, 2, 2, 1, 1, {200, 200}, {116, 116}, {0, 0}},
      {0x02, 2, 2, 2, 1, {100, 100}, {120, 120}, {100, 100}},
      // First row: forward 125 stays, backward (1 - 2) * 250 / 2 = -125 -> -120.
      {0x01, 1, 0, 1, 2, {0, 250}, {0, 125}, {0, -120}},
  };
  for (const Case& c : cases) {
    AtMacroblock(ctx, c.mbX, c.mbY);
    const int idx = c.mbY * 3 + c.mbX;
    ctx->encoderFlags = c.flags;
    ctx->bIndex = c.bIndex;
    ctx->trp = c.trp;
    ctx->curRefSet->mv[idx] = c.col;
    ctx->refIdxFwd[idx] = -1;
    ASSERT_TRUE(H264_JM20_predictDirectMv(ctx));
    EXPECT_EQ(ctx->directMvFwd[idx].x, c.fwd.x) << c.flags << " " << c.col.x;
    EXPECT_EQ(ctx->directMvFwd[idx].y, c.fwd.y) << c.flags << " " << c.col.y;
    EXPECT_EQ(ctx->directMvBwd[idx].x, c.bwd.x) << c.flags << " " << c.col.x;
    EXPECT_EQ(ctx->directMvBwd[idx].y, c.bwd.y) << c.flags << " " << c.col.y;
    EXPECT_EQ(ctx->refIdxFwd[idx], -1);  // reference flags stay
  }
  // No anchor distance: the macroblock fails instead of dividing by zero.
  ctx->trp = 0;
  Messages m;
  EXPECT_FALSE(H264_JM20_predictDirectMv(ctx));
  EXPECT_EQ(m.Text(), "TRp could not be zero, cause errors when be divided!\n");
}

TEST(Jm20Residual, IntraScanFollowsTheQuantiser) {
  // Quadrant 0 coded: "001 10" then ends of block. Double scan (QP 23): an
  // intra (2, 0) at position 0 -> index 0 = 2. Single scan (QP 24): an inter
  // (1, 2) at zig-zag position 2 -> index 1 = 1. Blocks 1, 4 and 5 carry
  // nothing and keep their codedBlocks bits clear.
  struct Case {
    int qp;
    int index, level;
    uint32_t bits;
  };
  const Case cases[] = {{23, 0, 2, 5 + 1 + 1 + 6}, {24, 1, 1, 5 + 1 + 3}, {-8, 0, 2, 13}};
  for (const Case& c : cases) {
    Decoder d(16, 16);
    H264DecContext* ctx = d.ctx;
    AtMacroblock(ctx, 0, 0);
    ctx->curMbInfo->mbType = MB_TYPE_INTRA4X4;
    ctx->curMbInfo->codedBlocks = 0;
    ctx->cbp = 1;
    ctx->qp = c.qp;
    auto b = Bits("001 10 1 1 1 1 1 1 1 1 1 1");
    ctx->bits.reset(b.data(), uint32_t(b.size()));
    alignas(16) int16_t coeffs[384] = {};
    H264_JM20_readCoeffs(ctx, coeffs);
    for (int i = 0; i < 384; ++i) EXPECT_EQ(coeffs[i], i == c.index ? c.level : 0) << c.qp << " " << i;
    EXPECT_EQ(ctx->curMbInfo->codedBlocks, 1u) << c.qp;
    EXPECT_EQ(jm20test::BitPosition(ctx->bits), c.bits) << c.qp;
  }
}

TEST(Jm20Residual, EightByEightQuadrantsMarkTheirBlocks) {
  // Single sub-scans (inter macroblock): a coded quadrant sets its four
  // codedBlocks bits even without levels; the intra double scan sets none.
  for (bool intra : {false, true}) {
    Decoder d(16, 16);
    H264DecContext* ctx = d.ctx;
    AtMacroblock(ctx, 0, 0);
    ctx->encoderFlags = 0x0C;
    ctx->curMbInfo->mbType = intra ? MB_TYPE_INTRA4X4 : 1;
    ctx->curMbInfo->codedBlocks = 0;
    ctx->cbp = 2;  // quadrant 1
    ctx->qp = 0;
    auto b = Bits("1 1 1 1 1 1 1 1");
    ctx->bits.reset(b.data(), uint32_t(b.size()));
    alignas(16) int16_t coeffs[384] = {};
    H264_JM20_readCoeffs(ctx, coeffs);
    EXPECT_EQ(ctx->curMbInfo->codedBlocks, intra ? 0u : 0x0033u << 2);
    EXPECT_EQ(jm20test::BitPosition(ctx->bits), intra ? 8u : 4u);
  }
}

TEST(Jm20Watermark, ParityOfTheChromaLevels) {
  Decoder d(32, 16);  // room for 2 macroblocks: 8 bytes
  H264DecContext* ctx = d.ctx;
  alignas(16) int16_t coeffs[384] = {};
  // Odd levels at indices 3 and 5 of Cb block 0 only: byte 0 is 3 ^ 5 = 6.
  coeffs[256 + 3] = 1;
  coeffs[256 + 5] = -3;
  coeffs[256 + 7] = 2;   // even: no part
  coeffs[256 + 16] = 1;  // DC of Cb block 1: no part
  coeffs[320 + 16 + 15] = 5;  // Cr block 1, index 15: high nibble of byte 2
  ctx->watermarkLen = 0;
  H264_extractWatermark(ctx, coeffs);
  EXPECT_EQ(ctx->watermarkLen, 4);
  const uint8_t want[4] = {6, 0, 0xF0, 0};
  EXPECT_EQ(std::memcmp(ctx->watermarkBuf, want, 4), 0);
  // The writer's parity setting gives the bytes back.
  test::Jm20Residual r;
  const uint8_t bytes[4] = {'O', 0x00, 0xA5, 0x1F};
  test::Jm20SetWatermark(&r, bytes);
  H264_extractWatermark(ctx, r.c);
  EXPECT_EQ(std::memcmp(ctx->watermarkBuf + 4, bytes, 4), 0);
  // A full buffer takes no more.
  H264_extractWatermark(ctx, r.c);
  EXPECT_EQ(ctx->watermarkLen, 8);
}

}  // namespace
}  // namespace nqmvr::h264v
