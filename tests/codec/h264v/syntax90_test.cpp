// The syntax "90" slice header and macroblock layer on crafted bits: slice
// types, the temporal fields, type mapping, temporal direct with its edge
// clamps, level escapes and corrupt input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec/h264v/h264dec_internal.h"
#include "codec/h264v/macroblock_jm90.h"
#include "common/bit_reader.h"
#include "h264v_test_support.h"

namespace nqmvr::h264v {
int32_t H264_readBlock4x4(H264DecContext* ctx, int16_t* block, int32_t nC, int32_t maxCoeff,
                          int32_t first);
namespace {

class Bits {
 public:
  Bits& U(uint32_t n, uint32_t v) {
    for (uint32_t i = n; i-- > 0;) bits_.push_back((v >> i) & 1);
    return *this;
  }
  Bits& Ue(uint32_t v) {
    uint32_t n = 0;
    for (uint32_t t = v + 1; t; t >>= 1) ++n;
    U(n - 1, 0);
    return U(n, v + 1);
  }
  Bits& Se(int32_t v) { return Ue(v > 0 ? uint32_t(2 * v - 1) : uint32_t(-2 * v)); }
  std::vector<uint8_t> Bytes() const {
    std::vector<uint8_t> out((bits_.size() + 7) / 8 + 4, 0);
    for (size_t i = 0; i < bits_.size(); ++i)
      if (bits_[i]) out[i / 8] |= uint8_t(0x80 >> (i % 8));
    return out;
  }
  size_t Size() const { return bits_.size(); }

 private:
  std::vector<int> bits_;
};

// A P or B slice header; I slices of tests build their own.
Bits SliceHeader(uint32_t sliceType, uint32_t poc, int32_t qpDelta = 0) {
  Bits b;
  b.U(1, 1).Ue(sliceType).U(1, 1).U(11, 3).U(14, poc);
  const uint32_t t = sliceType % 5;
  if (t == 1) b.U(1, 0);                  // direct_spatial_mv_pred
  if (t != 2) b.U(2, 0);                  // override, reordering l0
  b.U(1, 0);                              // reordering l1 or marking
  return b.Se(qpDelta);
}

struct Fixture {
  test::TestDecoder dec{176, 144};
  test::MessageCapture messages;
  std::vector<uint8_t> data;
  H264DecContext* ctx() { return dec.ctx; }
  void Load(const Bits& b) {
    data = b.Bytes();
    dec.ctx->bits.reset(data.data(), uint32_t(data.size()));
  }
};

TEST(H264vSyntax90, SliceTypes) {
  Fixture f;
  ASSERT_NE(f.ctx(), nullptr);
  struct Case {
    uint32_t sliceType;
    int32_t picType;
  };
  for (const Case& c : {Case{5, PIC_P}, Case{6, PIC_B}, Case{0, PIC_P}}) {
    f.ctx()->trLastRef = 0;
    f.ctx()->trp = 3;
    f.Load(SliceHeader(c.sliceType, 8));
    EXPECT_EQ(H264_JM90_readSliceHeader(f.ctx()), 1) << c.sliceType;
    EXPECT_EQ(f.ctx()->picType, c.picType);
    EXPECT_EQ(f.ctx()->trCurrent, 4);
  }
  for (uint32_t refused : {3u, 8u}) {
    f.messages.Clear();
    f.Load(SliceHeader(refused, 8));
    EXPECT_EQ(H264_readSliceHeader(f.ctx()), 0);
    EXPECT_EQ(f.messages.Text(), "Unsupported value " + std::to_string(refused % 5) +
                                     " in Picture Type" + "ERROR: Slice Header error!\n");
  }
}

TEST(H264vSyntax90, IntraSliceSetsItsOwnCodingOptions) {
  Fixture f;
  ASSERT_NE(f.ctx(), nullptr);
  f.ctx()->encoderFlags = 0x10;
  f.ctx()->lfIdc = 0;
  Bits b;  // IDR: frame_num 0, idr_pic_id, POC, two marking bits, QP 26 - 4
  b.U(1, 1).Ue(7).U(1, 1).U(11, 0).Ue(0).U(14, 20).U(2, 0).Se(-4);
  f.Load(b);
  ASSERT_EQ(H264_JM90_readSliceHeader(f.ctx()), 1);
  EXPECT_EQ(f.ctx()->picType, PIC_I);
  EXPECT_EQ(f.ctx()->encoderFlags, 0x15u);
  EXPECT_EQ(f.ctx()->lfIdc, 2);
  EXPECT_EQ(f.ctx()->qp, 22);
  EXPECT_EQ(f.ctx()->trp, 1);
  EXPECT_EQ(f.ctx()->trLastRef, 10);
  EXPECT_EQ(uint32_t(f.ctx()->bits.pos), b.Size());
}

TEST(H264vSyntax90, TemporalFields) {
  Fixture f;
  ASSERT_NE(f.ctx(), nullptr);
  // A P slice behind the last anchor fails without a message.
  f.ctx()->trLastRef = 10;
  f.Load(SliceHeader(0, 8));
  EXPECT_EQ(H264_readSliceHeader(f.ctx()), 0);
  EXPECT_EQ(f.messages.Text(), "ERROR: Slice Header error!\n");
  // A B slice: tx = (16384 + 1) / 3, tb = 3 + 1 - 3, scale (tb tx + 32) >> 6.
  f.ctx()->trLastRef = 3;
  f.ctx()->trp = 3;
  f.Load(SliceHeader(1, 2));
  ASSERT_EQ(H264_readSliceHeader(f.ctx()), 1);
  EXPECT_EQ(f.ctx()->directScale, (5461 + 32) >> 6);
  f.messages.Clear();
  f.ctx()->trp = 0;
  f.Load(SliceHeader(1, 2));
  EXPECT_EQ(H264_readSliceHeader(f.ctx()), 0);
  EXPECT_EQ(f.messages.Text(),
            "TRp could not be zero, cause errors when be divided!\nERROR: Slice Header error!\n");
}

TEST(H264vSyntax90, MacroblockTypes) {
  Fixture f;
  ASSERT_NE(f.ctx(), nullptr);
  f.ctx()->curMbInfo = f.ctx()->mbInfo;
  struct Case {
    int32_t picType, coded;
    bool ok;
    uint16_t mbType;
    int32_t dir;
  };
  const Case cases[] = {
      {PIC_B, 3, true, 1, 2},  {PIC_B, 1, true, 1, 0},   {PIC_B, 2, true, 1, 1},
      {PIC_B, 0, true, 0, 2},  {PIC_B, 4, false, 0, 0},  {PIC_B, 22, false, 0, 0},
      {PIC_B, 23, true, 9, -1}, {PIC_B, 47, true, 10, -1}, {PIC_B, 48, false, 0, 0},
      {PIC_P, 4, true, 5, 0},  {PIC_P, 5, true, 9, -1},  {PIC_P, 30, false, 0, 0},
      {PIC_I, 24, true, 10, -1}, {PIC_I, 25, false, 0, 0},
  };
  for (const Case& c : cases) {
    f.messages.Clear();
    f.ctx()->picType = c.picType;
    EXPECT_EQ(H264_mapMbType(f.ctx(), c.coded), c.ok) << c.picType << " " << c.coded;
    if (!c.ok) {
      EXPECT_EQ(f.messages.Text(), "macroblock type " + std::to_string(c.coded) + " is error\n");
      continue;
    }
    EXPECT_EQ(f.ctx()->curMbInfo->mbType, c.mbType) << c.coded;
    EXPECT_EQ(f.ctx()->bPredDir, c.dir) << c.coded;
  }
  // Intra 16x16, k = mb_type - 1: 23 is plane prediction with chroma 2 and luma 15.
  f.ctx()->picType = PIC_I;
  ASSERT_TRUE(H264_mapMbType(f.ctx(), 24));
  EXPECT_EQ(f.ctx()->i16PredMode, 3);
  EXPECT_EQ(f.ctx()->cbp, 16 * 2 + 15);
  ASSERT_TRUE(H264_mapMbType(f.ctx(), 2));
  EXPECT_EQ(f.ctx()->i16PredMode, 1);
  EXPECT_EQ(f.ctx()->cbp, 0);
}

TEST(H264vSyntax90, DirectVectorsAreScaledAndClampedAtTheEdges) {
  Fixture f;
  ASSERT_NE(f.ctx(), nullptr);
  H264DecContext* c = f.ctx();
  c->picType = PIC_B;
  c->curRefSet = &c->refSet[0];
  c->encoderFlags = 0x15;
  c->directScale = 256;  // forward = co-located, backward = 0
  const int32_t cols = MbCols(c);
  c->curRefSet->mv[0] = {-130, -200};         // first column and row
  c->curRefSet->mv[cols - 1] = {130, 50};     // last column
  for (int32_t x : {0, cols - 1}) {
    c->mbX = x;
    c->mbY = 0;
    c->pixX = 16 * x;
    c->pixY = 0;
    c->skipRun = -1;
    c->curMbInfo = c->mbInfo + x;
    f.Load(Bits().Ue(2));  // a skip run
    EXPECT_EQ(H264_JM90_readMacroblock(c, nullptr), 1);
    EXPECT_EQ(c->refIdxFwd[x], 0);
    EXPECT_EQ(c->refIdxBwd[x], 0);
  }
  EXPECT_EQ(c->mvFwd[0].x, -120);
  EXPECT_EQ(c->mvFwd[0].y, -120);
  EXPECT_EQ(c->mvFwd[cols - 1].x, 116);
  EXPECT_EQ(c->mvFwd[cols - 1].y, 50);
  EXPECT_EQ(c->mvBwd[cols - 1].x, 0);
  // The run of two has one macroblock to go.
  EXPECT_EQ(c->skipRun, 1);
}

TEST(H264vSyntax90, EightByEightTransformFailsEveryMacroblock) {
  Fixture f;
  ASSERT_NE(f.ctx(), nullptr);
  H264DecContext* c = f.ctx();
  c->picType = PIC_I;
  c->encoderFlags = 0x1D;
  c->curMbInfo = c->mbInfo;
  f.Load(Bits().Ue(1).U(16, 0xFFFF));
  EXPECT_EQ(H264_JM90_readMacroblock(c, nullptr), -1);
  EXPECT_EQ(f.messages.Text(), "");
}

TEST(H264vSyntax90, LevelEscapes) {
  Fixture f;
  ASSERT_NE(f.ctx(), nullptr);
  // One coefficient, no trailing one (000101 with nC 0); its level: twenty
  // zero bits, then ones: prefix 15 takes sixteen bits, the 12-bit suffix
  // follows (0000 1111 1111 = 255): code 255 + 15 + 15 + 2 = 287, level -144.
  Bits b;
  b.U(6, 5).U(16, 0).U(12, 0x0FF).U(1, 1);  // then total_zeros 1 = 0
  f.Load(b);
  int16_t block[16] = {};
  EXPECT_EQ(H264_readBlock4x4(f.ctx(), block, 0, 16, 0), 1);
  EXPECT_EQ(block[0], -144);
  EXPECT_EQ(uint32_t(f.ctx()->bits.pos), b.Size());
  // Prefix 14 with suffix length 0 takes a 4-bit suffix: 14 + 9 + 2 = 25.
  Bits c;
  c.U(6, 5).U(15, 1).U(4, 9).U(1, 1);
  f.Load(c);
  int16_t d[16] = {};
  EXPECT_EQ(H264_readBlock4x4(f.ctx(), d, 0, 16, 0), 1);
  EXPECT_EQ(d[0], -13);
}

TEST(H264vSyntax90, CorruptBlocksAreRefused) {
  Fixture f;
  ASSERT_NE(f.ctx(), nullptr);
  int16_t block[16] = {};
  // Sixteen coefficients in a block of fifteen.
  f.Load(Bits().U(16, 0x0004).U(16, 0xFFFF));
  EXPECT_EQ(H264_readBlock4x4(f.ctx(), block, 0, 15, 1), -1);
  EXPECT_EQ(f.messages.Text(), "CAVLD: read luma coefftoken error!\n");
  // Fourteen coefficients of an AC block with two zeros would leave the scan.
  f.messages.Clear();
  Bits b;
  b.U(16, 0x000B);                          // TotalCoeff 14, TrailingOnes 0 (nC 0)
  for (int i = 0; i < 14; ++i) b.U(2, 2);  // small levels (suffix length 1)
  b.U(1, 1);                                // total_zeros 2
  f.Load(b);
  EXPECT_EQ(H264_readBlock4x4(f.ctx(), block, 0, 15, 1), -1);
  EXPECT_EQ(f.messages.Text(), "CAVLD: read luma run_before error!\n");
  // An invalid coded block pattern.
  f.messages.Clear();
  H264DecContext* c = f.ctx();
  c->picType = PIC_I;
  c->encoderFlags = 0x15;
  c->mbX = c->mbY = c->pixX = c->pixY = 0;
  c->curMbInfo = c->mbInfo;
  Bits m;
  m.Ue(0);
  for (int i = 0; i < 16; ++i) m.U(1, 1);
  m.Ue(0).Ue(48);
  f.Load(m);
  EXPECT_EQ(H264_JM90_readMacroblock(c, nullptr), -1);
  EXPECT_EQ(f.messages.Text(), "read cbp error!\n");
}

}  // namespace
}  // namespace nqmvr::h264v
