// Deblocking: boundary strengths, the H.264 macroblock filter (modes 1 and
// 2) and the legacy picture filter (mode 0), with hand-worked sample values.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "codec/h264v/routine_slots.h"
#include "common/cpu_level.h"

namespace nqmvr::h264v {
namespace {

using Word = std::array<uint8_t, 4>;

// A picture of mbW x mbH macroblocks with everything the filter reads.
struct TestPicture {
  int mbW, mbH;
  std::vector<uint8_t> y, c1, c2;
  std::vector<MbInfo> info;
  std::vector<MotionVector> mv, fwd, bwd, dfwd, dbwd;
  std::vector<int8_t> refFwd, refBwd;
  DeblockPicture pic{};

  TestPicture(int w, int h, uint8_t fill = 0)
      : mbW(w),
        mbH(h),
        y(256 * w * h, fill),
        c1(64 * w * h, fill),
        c2(64 * w * h, fill),
        info(w * h, MbInfo{1, 0}),
        mv(w * h),
        fwd(w * h),
        bwd(w * h),
        dfwd(w * h),
        dbwd(w * h),
        refFwd(w * h, 0),
        refBwd(w * h, -1) {
    pic.y = y.data();
    pic.c1 = c1.data();
    pic.c2 = c2.data();
    pic.codedWidth = 16 * w;
    pic.codedHeight = 16 * h;
    pic.picType = 0;
    pic.syntaxVersion = 90;
    pic.lfFullRange = 1;
    pic.mbInfo = info.data();
    pic.mv = mv.data();
    pic.mvFwd = fwd.data();
    pic.mvBwd = bwd.data();
    pic.directMvFwd = dfwd.data();
    pic.directMvBwd = dbwd.data();
    pic.refIdxFwd = refFwd.data();
    pic.refIdxBwd = refBwd.data();
  }
  EdgeStrengths Strengths(int mbX, int mbY) {
    EdgeStrengths s;
    H264_edgeStrengths(&pic, &s, mbX, mbY);
    return s;
  }
  // Luma row `row`, columns x0 .. x0 + 7.
  std::array<int, 8> Row(int row, int x0) const {
    std::array<int, 8> r{};
    for (int i = 0; i < 8; ++i) r[i] = y[row * 16 * mbW + x0 + i];
    return r;
  }
  void FillLumaColumns(int x0, int x1, uint8_t v) {
    for (int r = 0; r < 16 * mbH; ++r)
      for (int x = x0; x < x1; ++x) y[r * 16 * mbW + x] = v;
  }
};

Word W(const EdgeStrengths& s, int e) {
  return {s.edge[e][0], s.edge[e][1], s.edge[e][2], s.edge[e][3]};
}
constexpr Word kZero{0, 0, 0, 0};

TEST(EdgeStrengths, IntraTopRowWithTheEightByEightTransform) {
  TestPicture t(2, 1);
  t.info[1].mbType = MB_TYPE_INTRA4X4;
  t.pic.encoderFlags = 8;
  const EdgeStrengths s = t.Strengths(1, 0);
  EXPECT_EQ(W(s, 0), (Word{4, 4, 4, 4}));
  EXPECT_EQ(W(s, 1), kZero);
  EXPECT_EQ(W(s, 2), (Word{3, 3, 3, 3}));
  EXPECT_EQ(W(s, 3), kZero);
  EXPECT_EQ(W(s, 4), kZero);  // top row: no top edge
  EXPECT_EQ(W(s, 5), kZero);
  EXPECT_EQ(W(s, 6), (Word{3, 3, 3, 3}));
  EXPECT_EQ(W(s, 7), kZero);
  const EdgeStrengths first = t.Strengths(0, 0);  // column 0, inter: nothing on its left
  EXPECT_EQ(W(first, 0), kZero);
}

TEST(EdgeStrengths, InternalEdgesFromCodedBlocks) {
  TestPicture t(1, 1);
  t.info[0].codedBlocks = 1u << 5;  // row 1, column 1
  const EdgeStrengths s = t.Strengths(0, 0);
  EXPECT_EQ(W(s, 1), (Word{0, 2, 0, 0}));
  EXPECT_EQ(W(s, 2), (Word{0, 2, 0, 0}));
  EXPECT_EQ(W(s, 3), kZero);
  EXPECT_EQ(W(s, 5), (Word{0, 2, 0, 0}));
  EXPECT_EQ(W(s, 6), (Word{0, 2, 0, 0}));
  EXPECT_EQ(W(s, 7), kZero);
}

TEST(EdgeStrengths, NeighbourEdgesFromTypeCoefficientsAndVectors) {
  struct Case {
    const char* name;
    int picType;
    uint32_t syntax, interlaced;
    bool top;  // edge against the upper macroblock, else the left one
    MotionVector cur, nb;
    uint16_t curType, nbType;
    Word want;
  };
  const Case cases[] = {
      {"P dx 4", 0, 90, 0, false, {4, 0}, {0, 0}, 1, 1, {1, 1, 1, 1}},
      {"P dx 3", 0, 90, 0, false, {3, 0}, {0, 0}, 1, 1, {0, 0, 0, 0}},
      {"P frame dy 2", 0, 90, 0, true, {0, 2}, {0, 0}, 1, 1, {0, 0, 0, 0}},
      {"P frame dy 4", 0, 90, 0, true, {0, -4}, {0, 0}, 1, 1, {1, 1, 1, 1}},
      {"P field dy 2", 0, 90, 1, true, {0, 2}, {0, 0}, 1, 1, {1, 1, 1, 1}},
      {"P syntax 20 field dy 2", 0, 20, 1, true, {0, 2}, {0, 0}, 1, 1, {0, 0, 0, 0}},
      {"intra left", 0, 90, 0, false, {0, 0}, {0, 0}, 1, MB_TYPE_INTRA16X16, {4, 4, 4, 4}},
      {"intra above, frame", 0, 90, 0, true, {0, 0}, {0, 0}, 0, MB_TYPE_INTRA4X4, {4, 4, 4, 4}},
      {"intra above, field", 0, 90, 1, true, {0, 0}, {0, 0}, 0, MB_TYPE_INTRA4X4, {3, 3, 3, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestPicture t(2, 2);
    t.pic.picType = c.picType;
    t.pic.syntaxVersion = c.syntax;
    t.pic.interlaced = c.interlaced;
    const int cur = 3, nb = c.top ? 1 : 2;
    t.info[cur].mbType = c.curType;
    t.info[nb].mbType = c.nbType;
    t.mv[cur] = c.cur;
    t.mv[nb] = c.nb;
    const EdgeStrengths s = t.Strengths(1, 1);
    EXPECT_EQ(W(s, c.top ? 4 : 0), c.want);
  }
}

TEST(EdgeStrengths, CoefficientsOnEitherSideGiveTwo) {
  TestPicture t(2, 2);
  t.mv[3] = {8, 0};                               // vector flag 1 on both edges
  t.info[3].codedBlocks = (1u << 8) | (1u << 1);  // left column row 2; top row column 1
  t.info[2].codedBlocks = 1u << 3;                // left neighbour's right column, row 0
  t.info[1].codedBlocks = 1u << 15;               // upper neighbour's bottom row, column 3
  const EdgeStrengths s = t.Strengths(1, 1);
  EXPECT_EQ(W(s, 0), (Word{2, 1, 2, 1}));
  EXPECT_EQ(W(s, 4), (Word{1, 2, 1, 2}));
}

TEST(EdgeStrengths, BPictureVectorsAndReferences) {
  // Syntax "90": both lists and the reference flags count.
  TestPicture t(2, 1);
  t.pic.picType = 1;
  t.refFwd[1] = -1;
  t.refBwd[1] = 0;  // backward-only against forward-only
  EXPECT_EQ(W(t.Strengths(1, 0), 0), (Word{1, 1, 1, 1}));
  t.refFwd[1] = 0;
  t.refBwd[1] = -1;
  t.bwd[1] = {0, 4};
  EXPECT_EQ(W(t.Strengths(1, 0), 0), (Word{1, 1, 1, 1}));
  t.bwd[1] = {0, 3};
  EXPECT_EQ(W(t.Strengths(1, 0), 0), kZero);
  // Syntax "20": a direct macroblock compares the direct vectors of both.
  t.pic.syntaxVersion = 20;
  t.info[1].mbType = 0;
  t.fwd[1] = {40, 40};
  t.bwd[1] = {0, 0};
  t.dfwd[0] = {4, 0};
  EXPECT_EQ(W(t.Strengths(1, 0), 0), (Word{1, 1, 1, 1}));
  t.dfwd[0] = {3, 0};
  EXPECT_EQ(W(t.Strengths(1, 0), 0), kZero);
}

// ---- the H.264 macroblock filter ----

// Alpha 25, beta 8 and the tc0 row of QP 30, for luma and chroma.
constexpr uint8_t kTc0Qp30[5] = {0, 1, 1, 2, 2};

void FilterMacroblock(TestPicture& t, int mbX, const EdgeStrengths& s) {
  uint8_t* chroma[2] = {t.c1.data() + 8 * mbX, t.c2.data() + 8 * mbX};
  H264_deblockMacroblock_c(t.y.data() + 16 * mbX, chroma, &s, 16 * t.mbW, 25, 8, kTc0Qp30, 25, 8,
                           kTc0Qp30);
}

TEST(DeblockMacroblock, NormalAndStrongLumaLines) {
  struct Case {
    uint8_t strength, q;
    std::array<int, 8> want;  // columns 12 .. 19 around the edge at 16
  };
  const Case cases[] = {
      // tc = 1 + 2, delta clipped from 4 to 3; p1 +1, q1 -1.
      {1, 90, {80, 80, 81, 83, 87, 89, 90, 90}},
      // Step 6 < (25 >> 2) + 2: the three-sample smoothing on both sides.
      {4, 86, {80, 81, 82, 82, 84, 85, 85, 86}},
      // Step 10: only p0 and q0, from (2 p1 + p0 + q1 + 2) >> 2.
      {4, 90, {80, 80, 80, 83, 88, 90, 90, 90}},
      // Step 25 >= alpha: untouched.
      {2, 105, {80, 80, 80, 80, 105, 105, 105, 105}},
  };
  for (const Case& c : cases) {
    TestPicture t(2, 1, 80);
    t.FillLumaColumns(16, 32, c.q);
    EdgeStrengths s{};
    std::memset(s.edge[0], c.strength, 4);
    FilterMacroblock(t, 1, s);
    for (int row : {0, 7, 15})
      EXPECT_EQ(t.Row(row, 12), c.want) << int(c.strength) << " row " << row;
  }
}

TEST(DeblockMacroblock, ZeroSegmentsAreUntouchedAndChromaUsesTcPlusOne) {
  TestPicture t(2, 1, 80);
  t.FillLumaColumns(16, 32, 90);
  for (int r = 0; r < 8; ++r)
    for (int x = 8; x < 16; ++x) t.c1[r * 16 + x] = 90;
  EdgeStrengths s{};
  s.edge[0][0] = 1;  // rows 0..3 (chroma rows 0, 1)
  FilterMacroblock(t, 1, s);
  EXPECT_EQ(t.Row(3, 12), (std::array<int, 8>{80, 80, 81, 83, 87, 89, 90, 90}));
  EXPECT_EQ(t.Row(4, 12), (std::array<int, 8>{80, 80, 80, 80, 90, 90, 90, 90}));
  // Chroma: delta 4 clipped to tc0 + 1 = 2; p1 and q1 stay.
  for (int r = 0; r < 2; ++r) {
    EXPECT_EQ(t.c1[r * 16 + 6], 80);
    EXPECT_EQ(t.c1[r * 16 + 7], 82);
    EXPECT_EQ(t.c1[r * 16 + 8], 88);
    EXPECT_EQ(t.c1[r * 16 + 9], 90);
  }
  EXPECT_EQ(t.c1[2 * 16 + 7], 80);
  EXPECT_EQ(t.c2[7], 80);  // flat plane: nothing to do
}

TEST(DeblockPicture, IndexScalesAndNegativeQp) {
  struct Case {
    const char* name;
    uint32_t fullRange, syntax;
    int32_t qp;
    bool filtered;
  };
  // An intra neighbour (strength 4) across a step of 6.
  const Case cases[] = {
      {"mode 2, syntax 90, QP 30", 1, 90, 30, true},
      {"mode 2, syntax 90, QP 18: alpha 5", 1, 90, 18, false},
      {"mode 2, syntax 20, QP 18 reads index 30", 1, 20, 18, true},
      {"mode 1, QP -5 as QP 0", 0, 90, -5, false},
      {"mode 1, QP 20: alpha 28", 0, 90, 20, true},
  };
  const H264RoutineSlots& slots = H264_routinesFor(CpuFeatures());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestPicture t(2, 1, 80);
    t.FillLumaColumns(16, 32, 86);
    t.info[0].mbType = MB_TYPE_INTRA16X16;
    t.pic.lfFullRange = c.fullRange;
    t.pic.syntaxVersion = c.syntax;
    t.pic.qp = c.qp;
    t.pic.deblockMacroblock = slots.H264_deblockMacroblock;
    H264_deblockPicture(&t.pic);
    EXPECT_EQ(t.Row(5, 12)[3] != 80, c.filtered);
  }
}

// ---- the legacy picture filter (mode 0) ----

TEST(DeblockLegacy, StrongFilterOnlyForStepsBelowAQuarterOfTheQp) {
  struct Case {
    uint8_t q;
    std::array<int, 8> want;
  };
  const Case cases[] = {
      // QP 20: step 4 < 5, strong: three samples each side.
      {84, {80, 81, 81, 82, 83, 84, 84, 84}},
      // Step 5: the normal filter with tc0 of strength 4 (3): p1 from the
      // filtered p0 (82 + 80 - 160) >> 1 = 1, q1 from (83 + 85 - 170) >> 1 = -1.
      {85, {80, 80, 81, 82, 83, 84, 85, 85}},
  };
  for (const Case& c : cases) {
    TestPicture t(2, 1, 80);
    t.FillLumaColumns(16, 32, c.q);
    t.info[0].mbType = MB_TYPE_INTRA4X4;  // the right macroblock is inter: left edge 4, no others
    t.pic.qp = 20;
    t.pic.lfFullRange = 0;
    H264_deblockPictureLegacy_c(&t.pic);
    for (int row : {0, 15}) EXPECT_EQ(t.Row(row, 12), c.want) << int(c.q);
  }
}

// Past the 40-row tables (QP 48 of the full range) the lookups take the last
// row, but the strong filter's bound is the QP itself: 48 >> 2 = 12 takes a
// step of 10 (the last row's 39 >> 2 = 9 would not).
TEST(DeblockLegacy, StrongFilterBoundIsTheQpBeyondTheTables) {
  TestPicture t(2, 1, 80);
  t.FillLumaColumns(16, 32, 90);
  t.info[0].mbType = MB_TYPE_INTRA4X4;
  t.pic.qp = 48;
  t.pic.lfFullRange = 0;
  H264_deblockPictureLegacy_c(&t.pic);
  // p0 = (80 + 2 (80 + 80 + 90) + 90 + 4) >> 3 = 84, q0 = (90 + 520 + 80 + 4) >> 3 = 86,
  // p1 = (80 + 480 + 90 + 4) >> 3 = 81, q1 = (90 + 540 + 80 + 4) >> 3 = 89, p2 81, q2 89.
  for (int row : {0, 15})
    EXPECT_EQ(t.Row(row, 12), (std::array<int, 8>{80, 81, 81, 84, 86, 89, 89, 90}));
}

TEST(DeblockLegacy, NormalFilterUpdatesP1FromTheFilteredP0) {
  // Coefficients on both sides of the left edge: strength 2, tc0 2 at QP 20.
  // ap, aq: tc = 4; delta = (40 - 10 + 4) >> 3 = 4; p0' 84, q0' 86;
  // p1 += clip(-2, 2, (84 + 80 - 160) >> 1) = 2, q1 += (86 + 90 - 180) >> 1 = -2.
  // The internal edge at 20 (strength 2 too) then moves column 18 by
  // (90 + 88 - 180) >> 1 = -1.
  TestPicture t(2, 1, 80);
  t.FillLumaColumns(16, 32, 90);
  t.info[1].codedBlocks = 0x1111;  // left column of the right macroblock
  t.pic.qp = 20;
  t.pic.lfFullRange = 0;
  H264_deblockPictureLegacy_c(&t.pic);
  EXPECT_EQ(t.Row(0, 12), (std::array<int, 8>{80, 80, 82, 84, 86, 88, 89, 90}));
}

// The legacy strong filter has no line condition of its own: with both side
// conditions and 2 <= |p0 - q0| < QP >> 2 it runs even where |p1 - p0| is
// beta or more (QP 20: beta 9, here 20), which would stop any other filter.
TEST(DeblockLegacy, StrongFilterIgnoresTheInnerSampleDifferences) {
  TestPicture t(2, 1, 80);
  t.FillLumaColumns(14, 15, 100);  // p1
  t.FillLumaColumns(16, 32, 83);
  t.info[0].mbType = MB_TYPE_INTRA16X16;
  t.pic.qp = 20;
  t.pic.lfFullRange = 0;
  H264_deblockPictureLegacy_c(&t.pic);
  // p0 (80 + 526 + 83 + 4) >> 3 = 86, q0 (83 + 492 + 100 + 4) >> 3 = 84,
  // p1 (80 + 520 + 83 + 4) >> 3 = 85, q1 (83 + 498 + 80 + 4) >> 3 = 83,
  // p2 (160 + 240 + 100 + 80 + 83 + 4) >> 3 = 83, q2 83.
  for (int row : {0, 15})
    EXPECT_EQ(t.Row(row, 12), (std::array<int, 8>{80, 83, 85, 86, 84, 83, 83, 83}));
}

// Legacy chroma: QP 39 gives QPc 28 (alpha 106, beta 13, tc0 row of QP 40:
// 4, 5, 7, 7 for strengths 1..4). The strong filter's bound is QPc >> 2 = 7
// (the luma QP's 9 would take a step of 7 too) and changes p1/q1 but never
// p2/q2; otherwise the normal filter with the strength-4 entry changes p0/q0
// only, tc = 7 + ap + aq.
TEST(DeblockLegacy, ChromaStrongFilterByTheChromaQp) {
  struct Case {
    uint8_t q;
    std::array<int, 8> want;  // chroma columns 4..11 of any row
  };
  const Case cases[] = {
      // Step 6: p0 (80 + 492 + 86 + 4) >> 3 = 82, q0 (86 + 504 + 84) >> 3 = 84,
      // p1 (80 + 480 + 90) >> 3 = 81, q1 (86 + 516 + 84) >> 3 = 85.
      {86, {80, 80, 81, 82, 84, 85, 86, 86}},
      // Step 7: normal, tc 9, delta (28 - 7 + 4) >> 3 = 3.
      {87, {80, 80, 80, 83, 84, 87, 87, 87}},
  };
  for (const Case& c : cases) {
    TestPicture t(2, 1, 80);
    for (auto* plane : {&t.c1, &t.c2})
      for (int r = 0; r < 8; ++r)
        for (int x = 8; x < 16; ++x) (*plane)[size_t(r * 16 + x)] = c.q;
    t.info[0].mbType = MB_TYPE_INTRA16X16;
    t.pic.qp = 39;
    t.pic.lfFullRange = 0;
    H264_deblockPictureLegacy_c(&t.pic);
    for (auto* plane : {&t.c1, &t.c2})
      for (int r : {0, 7}) {
        std::array<int, 8> got{};
        for (int i = 0; i < 8; ++i) got[size_t(i)] = (*plane)[size_t(r * 16 + 4 + i)];
        EXPECT_EQ(got, c.want) << int(c.q) << " row " << r;
      }
  }
}

// Legacy chroma normal filter on an internal edge of strength 2 (tc0 5 at
// QPc 28; the luma QP's row would give 17): p0/q0 move by at most
// 5 + ap + aq, p1/q1 never.
TEST(DeblockLegacy, ChromaNormalFilterChangesOnlyP0AndQ0) {
  struct Case {
    uint8_t p2;
    std::array<int, 8> want;  // chroma columns 0..7
  };
  const Case cases[] = {
      // delta (160 - 40 + 4) >> 3 = 15, clipped to 7.
      {80, {80, 80, 80, 87, 113, 120, 120, 120}},
      // |p0 - p2| = 20 is not below beta: tc 6.
      {100, {80, 100, 80, 86, 114, 120, 120, 120}},
  };
  for (const Case& c : cases) {
    TestPicture t(1, 1, 80);
    for (auto* plane : {&t.c1, &t.c2})
      for (int r = 0; r < 8; ++r) {
        (*plane)[size_t(r * 8 + 1)] = c.p2;
        for (int x = 4; x < 8; ++x) (*plane)[size_t(r * 8 + x)] = 120;
      }
    t.info[0].codedBlocks = 0x4444;  // column 2: luma edges 8 and 12 get strength 2, edge 4 none
    t.pic.qp = 39;
    t.pic.lfFullRange = 0;
    H264_deblockPictureLegacy_c(&t.pic);
    for (auto* plane : {&t.c1, &t.c2})
      for (int r : {0, 7}) {
        std::array<int, 8> got{};
        for (int i = 0; i < 8; ++i) got[size_t(i)] = (*plane)[size_t(r * 8 + i)];
        EXPECT_EQ(got, c.want) << int(c.p2) << " row " << r;
      }
  }
}

// The chroma edge y = 4 takes the strengths of the luma edge y = 8 (word 6),
// not those of y = 4: coefficients in luma row 2 only (blocks 8..11).
TEST(DeblockLegacy, ChromaHorizontalInnerEdgeFromTheLumaEdgeAtEight) {
  TestPicture t(1, 1, 80);
  for (auto* plane : {&t.c1, &t.c2})
    for (int r = 4; r < 8; ++r)
      for (int x = 0; x < 8; ++x) (*plane)[size_t(r * 8 + x)] = 120;
  t.info[0].codedBlocks = 0x0F00;
  t.pic.qp = 39;
  t.pic.lfFullRange = 0;
  H264_deblockPictureLegacy_c(&t.pic);
  const int want[8] = {80, 80, 80, 87, 113, 120, 120, 120};  // rows 0..7, as above
  for (auto* plane : {&t.c1, &t.c2})
    for (int x : {0, 7})
      for (int r = 0; r < 8; ++r) EXPECT_EQ((*plane)[size_t(r * 8 + x)], want[r]) << "column " << x << " row " << r;
}

// Every row of the 40-row tables as the legacy filter uses it, on the left
// edge of a macroblock whose left column carries coefficients (strength 2):
// a step of alpha - 1 is filtered and a step of alpha is not; |p1 - p0| of
// beta - 1 is filtered and beta is not; the filtered step moves p0 by
// min((3 step + 4) >> 3, tc0 + 2). Chroma does the same at the chroma QP.
TEST(DeblockLegacy, EveryRowOfTheFortyRowTables) {
  const int alpha[40] = {0,  0,  0,  0,  0,  0,  0,  0,  4,   4,   5,   6,   7,   9,   10,  12,  14,  17,  20,  24,
                         28, 33, 39, 46, 55, 65, 76, 90, 106, 126, 148, 175, 207, 245, 255, 255, 255, 255, 255, 255};
  const int beta[40] = {0, 0, 0, 0, 0, 0, 0, 0, 3,  3,  3,  4,  4,  4,  6,  6,  7,  7,  8,  8,
                        9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14, 15, 15, 16, 16, 17, 17, 18, 18};
  const int chromaQp[40] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 17, 18,
                            19, 20, 20, 21, 22, 22, 23, 23, 24, 24, 25, 25, 26, 26, 26, 27, 27, 27, 28, 28};
  // tc0 of strength 2 of the H.264 table for index 12..51.
  const int tc0[40] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2,
                       2, 2, 2, 3, 3, 3, 4, 4, 5, 5, 6, 7, 8, 8, 10, 11, 12, 13, 15, 17};
  enum Probe { kStep, kBeta };
  for (int qp = 0; qp < 40; ++qp)
    for (bool chroma : {false, true})
      for (Probe probe : {kStep, kBeta})
        for (int off : {-1, 0}) {
          const int idx = chroma ? chromaQp[qp] : qp;
          const int limit = probe == kStep ? alpha[idx] : beta[idx];
          const int v = limit + off;
          if (v < 1 || (probe == kBeta && alpha[idx] < 2)) continue;
          // kStep: p side 0, q side v. kBeta: p1..p3 at 100 + v, p0 100, q side 101.
          TestPicture t(2, 1, 0);
          t.info[1].codedBlocks = 0x1111;
          const int stride = chroma ? 16 : 32, x0 = chroma ? 8 : 16, rows = chroma ? 8 : 16;
          std::vector<uint8_t>& plane = chroma ? t.c1 : t.y;
          for (int r = 0; r < rows; ++r)
            for (int x = 0; x < stride; ++x) {
              uint8_t val;
              if (probe == kStep)
                val = uint8_t(x < x0 ? 0 : v);
              else
                val = uint8_t(x < x0 - 1 ? 100 + v : x < x0 ? 100 : 101);
              plane[size_t(r * stride + x)] = val;
            }
          t.pic.qp = qp;
          t.pic.lfFullRange = 0;
          H264_deblockPictureLegacy_c(&t.pic);
          const int p0 = plane[size_t(5 * stride + x0 - 1)];
          const int before = probe == kStep ? 0 : 100;
          const bool filtered = off < 0;
          SCOPED_TRACE(testing::Message() << "QP " << qp << (chroma ? " chroma" : " luma")
                                          << (probe == kStep ? " step " : " |p1 - p0| ") << v);
          if (!filtered) {
            EXPECT_EQ(p0, before);
          } else if (probe == kStep) {
            const int tc = tc0[idx] + 2;
            EXPECT_EQ(p0, std::min((3 * v + 4) >> 3, tc));
          } else {
            EXPECT_NE(p0, before);
          }
        }
}

}  // namespace
}  // namespace nqmvr::h264v
