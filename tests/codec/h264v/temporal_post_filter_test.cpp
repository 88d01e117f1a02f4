// Temporal post-filter over whole groups: thresholds by QP, the first groups
// after creation held back by the map's 0xFFFF start, blending once the map
// has settled, pictures left alone below QP 7, filtered output kept out of
// prediction; candidates by vector and the row bound of one picture.
#include "codec/h264v/temporal_post_filter.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/cpu_level.h"
#include "jm20_test_support.h"

namespace nqmvr::h264v {
namespace {

using jm20test::Decoder;
using jm20test::Messages;
using test::Jm20PictureWriter;
using test::Jm20Record;
using test::Jm20Residual;
using test::Jm20Stream;

TEST(TemporalPostFilter, Thresholds) {
  struct Case {
    int qp;
    uint16_t t1, t2, t3;
  };
  const Case cases[] = {{7, 8, 16, 32},       {14, 96, 192, 384},  {15, 120, 240, 480},
                        {19, 176, 352, 704},  {20, 224, 448, 896}, {28, 352, 704, 1408},
                        {51, 720, 1440, 2880}};
  for (const Case& c : cases) {
    uint16_t t[12];
    H264_postFilterThresholds(t, c.qp);
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(t[k], c.t1) << c.qp;
      EXPECT_EQ(t[4 + k], c.t2) << c.qp;
      EXPECT_EQ(t[8 + k], c.t3) << c.qp;
    }
  }
}

// A flat 32x32 intra picture of value 128 + delta (the first macroblock's
// DC levels; the others are predicted from it).
std::vector<uint8_t> FlatPicture(int delta, int8_t qp) {
  Jm20Stream s(32, 32);
  Jm20PictureWriter w(&s, test::JM20_PIC_I, 0, qp);
  Jm20Residual r;
  for (int k = 0; k < 16; ++k) r.c[16 * k] = int16_t(64 * delta);
  w.Intra16x16(0, r);
  for (int m = 1; m < 4; ++m) w.Intra16x16(0, Jm20Residual{});
  return Jm20Record(FRAME_TYPE_I, 0, qp, 0, w.Finish());
}

void ExpectFlat(const Decoder& d, int value) {
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) ASSERT_EQ(d.Y(0, x, y), value) << x << "," << y;
}

TEST(TemporalPostFilter, BlendsOnceTheMapHasSettled) {
  Decoder d(32, 32, 1);  // the filter on from creation: the maps start at 0xFFFF
  ASSERT_NE(d.ctx, nullptr);
  Messages m;
  // 128 against the zeroed memory, then 130 against 128 (D 4): the 0xFFFF
  // and then the large changes of the map keep both unfiltered.
  ASSERT_EQ(d.Decode(FlatPicture(0, 7), GROUP_MODE_KEY), 1) << m.Text();
  ExpectFlat(d, 128);
  ASSERT_EQ(d.Decode(FlatPicture(2, 7), GROUP_MODE_KEY), 1) << m.Text();
  ExpectFlat(d, 130);
  // 132 against 130: D 4, u = 16 + 4 * 4 = 32 = T3 at QP 7: (132 + 130 + 1) >> 1.
  ASSERT_EQ(d.Decode(FlatPicture(4, 7), GROUP_MODE_KEY), 1) << m.Text();
  ExpectFlat(d, 131);
  // A P group of skipped macroblocks copies the unfiltered 132 (the filter is
  // outside the prediction loop) and blends it with the stored 131: D 1.
  // Neighbour entries of macroblocks already filtered in this picture hold 1,
  // the others still 4: u = 4 + 16 - 3n for n such neighbours. n <= 1 gives
  // u >= 17, (132 + 131 + 1) >> 1; only the first block of the last
  // macroblock has two (above and left): u 14, (132 + 3 * 131 + 2) >> 2.
  Jm20Stream s(32, 32);
  Jm20PictureWriter p(&s, test::JM20_PIC_P, 0, 7);
  for (int k = 0; k < 4; ++k) p.Skip();
  ASSERT_EQ(d.Decode(Jm20Record(FRAME_TYPE_P, 0, 7, 0, p.Finish()), GROUP_MODE_ANCHOR), 1) << m.Text();
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      const bool twoNew = x >= 16 && x < 20 && y >= 16 && y < 20;
      ASSERT_EQ(d.Y(0, x, y), twoNew ? 131 : 132) << x << "," << y;
    }
  // QP 6: nothing filtered and the memory keeps 132.
  ASSERT_EQ(d.Decode(FlatPicture(8, 6), GROUP_MODE_KEY), 1) << m.Text();
  ExpectFlat(d, 136);
  EXPECT_EQ(d.ctx->refSet[0].postPrev[0], 132);
  EXPECT_EQ(d.ctx->refSet[0].postPrev[16 * 32 + 16], 131);
}

TEST(TemporalPostFilter, CroppedPicturesFilterTheirWholeMacroblocks) {
  // 40x24 (coded 48x32): the output planes hold two whole macroblocks, the
  // top-left ones. The map entries of the others keep 0xFFFF, so the blocks
  // of the filtered ones next to them (the last block row, and the right
  // column of the second) stay unfiltered too.
  Decoder d(40, 24, 1);
  ASSERT_NE(d.ctx, nullptr);
  Messages m;
  auto flat = [](int delta) {
    Jm20Stream s(48, 32);
    Jm20PictureWriter w(&s, test::JM20_PIC_I, 0, 7);
    Jm20Residual r;
    for (int k = 0; k < 16; ++k) r.c[16 * k] = int16_t(64 * delta);
    w.Intra16x16(0, r);
    for (int mb = 1; mb < 6; ++mb) w.Intra16x16(0, Jm20Residual{});
    return Jm20Record(FRAME_TYPE_I, 0, 7, 0, w.Finish());
  };
  for (int delta : {0, 2, 4}) ASSERT_EQ(d.Decode(flat(delta), GROUP_MODE_KEY), 1) << m.Text();
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 40; ++x) ASSERT_EQ(d.Y(0, x, y), x < 28 && y < 12 ? 131 : 132) << x << "," << y;
}

TEST(TemporalPostFilter, SwitchedOnLaterStartsFromAZeroMap) {
  Decoder d(32, 32);
  H264Dec_SetPostFilter(d.ctx, 1);
  Messages m;
  // The map is 0 and the memory 0: 2 against 0 is D 4, u 16 <= T2 at QP 7:
  // (2 + 3 * 0 + 2) >> 2 = 1.
  ASSERT_EQ(d.Decode(FlatPicture(-126, 7), GROUP_MODE_KEY), 1) << m.Text();
  ExpectFlat(d, 1);
}

TEST(TemporalPostFilter, CandidatesByVectorAndTheRowBound) {
  // Three macroblock columns, a picture of 40 rows (two whole macroblock
  // rows): the filter never reaches the third row, which the arrays of a
  // 32-row field would not hold.
  const int W = 48, H = 40, mbCols = 3, mbRows = 2;
  const int M = W / 4 + 2;
  std::vector<uint8_t> cur(size_t(W) * H, 20), prev(size_t(W) * H, 10);
  std::vector<uint16_t> map(size_t(M) * (32 / 4 + 2), 0);
  std::vector<int8_t> refIdx = {0, 0, -1, 0, 0, 0};
  std::vector<MotionVector> mv = {{3, -3}, {4, 0}, {0, 0}, {0, -4}, {-3, 3}, {0, 0}};
  const H264RoutineSlots& slots = H264_routinesFor(CpuFeatures());
  uint16_t t[12];
  H264_postFilterThresholds(t, 51);  // T1 720: every block blends 7:1
  for (int force : {0, 1}) {
    std::fill(cur.begin(), cur.end(), 20);
    std::fill(map.begin(), map.end(), 0);
    H264_postFilterPicture(slots.H264_postFilterMacroblock, cur.data(), prev.data(), W, W, H,
                           mbCols, mbRows, map.data(), M, t, refIdx.data(), mv.data(), force);
    for (int mb = 0; mb < 6; ++mb) {
      const bool candidate = force || (refIdx[mb] == 0 && mv[mb].x >= -3 && mv[mb].x <= 3 &&
                                       mv[mb].y >= -3 && mv[mb].y <= 3);
      // The bottom-right block: its neighbours still hold 0, so u = 4 * 100.
      const int x = 16 * (mb % 3) + 15, y = 16 * (mb / 3) + 15;
      EXPECT_EQ(cur[size_t(y) * W + x], candidate ? (20 + 70 + 4) >> 3 : 20) << force << " " << mb;
      // Map: the block's change (100) or T3 for macroblocks left alone.
      EXPECT_EQ(map[size_t(1 + 4 * (mb / 3)) * M + 1 + 4 * (mb % 3)], candidate ? 100 : 2880);
    }
    for (int y = 32; y < H; ++y)
      for (int x = 0; x < W; ++x) ASSERT_EQ(cur[size_t(y) * W + x], 20);
  }
}

TEST(TemporalPostFilter, MapBordersCopyTheOuterEntries) {
  const int W = 8, H = 8, M = W / 4 + 2;  // 2x2 interior
  std::vector<uint16_t> map(size_t(M) * (H / 4 + 2), 0);
  auto at = [&](int r, int c) -> uint16_t& { return map[size_t(r) * M + c]; };
  at(1, 1) = 1;
  at(1, 2) = 2;
  at(2, 1) = 3;
  at(2, 2) = 4;
  H264_postFilterMapBorders(map.data(), W, H);
  const uint16_t want[4][4] = {{1, 1, 2, 2}, {1, 1, 2, 2}, {3, 3, 4, 4}, {3, 3, 4, 4}};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(at(r, c), want[r][c]) << r << "," << c;
}

}  // namespace
}  // namespace nqmvr::h264v
