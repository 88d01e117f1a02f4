// The deblocking post-filter on the worked lines, its edge grid, its switch
// through the setters (anchors stay unfiltered as references), and the
// deinterlaced luma output.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "codec/mpeg4/mpeg4_context.h"
#include "support/mpeg4_es.h"

namespace nqmvr::mpeg4 {
namespace {

using Line = std::array<uint8_t, 10>;

Line Filter(Line v, int32_t q, int32_t variant = 0) {
  mpeg4_deblock_edge(v.data() + 5, 1, q, variant);
  return v;
}

TEST(Mpeg4PostFilter, EdgeFilterModes) {
  const Line ramp = {60, 64, 68, 72, 76, 90, 94, 98, 102, 106};
  Line want = ramp;
  want[4] = 78, want[5] = 88;
  EXPECT_EQ(Filter(ramp, 16), want);   // default mode: d = -2 within g = -7
  EXPECT_EQ(Filter(ramp, 14), ramp);   // |v4 - v5| = 14 is not below Q
  const Line step = {80, 80, 80, 80, 80, 90, 90, 90, 90, 90};
  EXPECT_EQ(Filter(step, 12), (Line{80, 81, 81, 83, 84, 86, 88, 89, 89, 90}));  // DC offset mode
  EXPECT_EQ(Filter(step, 5), step);  // spread 10 not below 2Q

  // The smoothing variant: no step above Q + 2 = 18 anywhere, so every
  // sample from v1 to v8 takes the 1-2-1 mean of the unchanged line.
  Line smooth = ramp;
  for (int k = 1; k <= 8; ++k) smooth[size_t(k)] = uint8_t((ramp[size_t(k - 1)] + 2 * ramp[size_t(k)] + ramp[size_t(k + 1)]) >> 2);
  EXPECT_EQ(Filter(ramp, 16, 1), smooth);
  // A step above Q + 2 between v4 and v5: samples from v4 on keep their values,
  // v3 averages with v2 only.
  Line cliff = ramp;
  cliff[5] = 120, cliff[6] = 124, cliff[7] = 128, cliff[8] = 132, cliff[9] = 136;
  const Line c = Filter(cliff, 10, 1);
  EXPECT_EQ(c[1], (cliff[0] + 2 * cliff[1] + cliff[2]) >> 2);
  EXPECT_EQ(c[3], (cliff[2] + cliff[3]) >> 1);
  for (int k = 4; k <= 8; ++k) EXPECT_EQ(c[size_t(k)], cliff[size_t(k)]) << k;
}

TEST(Mpeg4PostFilter, EdgeGridOfASmallPicture) {
  // 16x16 luma of four flat 8x8 blocks: only the edges at y = 8 and x = 8
  // are filtered, and only rows / columns 3 to 12 can change.
  const Mpeg4RoutineSlots& slots = mpeg4_routinesFor(mpeg4_cpu_features());
  constexpr int32_t s = 48;
  std::vector<uint8_t> luma(s * 48), chroma(24 * 24 * 2, 50);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) luma[size_t((16 + y) * s + 16 + x)] = uint8_t(80 + 4 * (y >= 8) + 2 * (x >= 8));
  const std::vector<uint8_t> before = luma;
  Mpeg4Picture pic{luma.data() + 16 * s + 16, chroma.data() + 8 * 24 + 8, chroma.data() + 24 * 24 + 8 * 24 + 8};
  mpeg4_deblock_picture(slots, pic, s, 1, 1, 0x0C, 8);
  bool changed = false;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const size_t i = size_t((16 + y) * s + 16 + x);
      const bool nearEdge = (y >= 3 && y <= 12) || (x >= 3 && x <= 12);
      if (!nearEdge) {
        EXPECT_EQ(luma[i], before[i]) << y << "," << x;
      }
      changed |= luma[i] != before[i];
    }
  EXPECT_TRUE(changed);
  EXPECT_TRUE(std::all_of(chroma.begin(), chroma.end(), [](uint8_t v) { return v == 50; }));
}

// With the filter on, every picture out equals the unfiltered picture
// filtered afterwards: the anchors that later pictures predict from stay
// unfiltered. The stream's VOPs all have quantiser 4.
TEST(Mpeg4PostFilter, SettersFilterOutputNotReferences) {
  const std::string dir = std::string(NQMVR_TEST_DATA_DIR) + "/mpeg4/";
  const test::Bytes stream = test::ReadFileBytes(dir + "plain.m4v");
  const test::Mpeg4Decoded plain = test::DecodeMpeg4Stream(stream, 176, 144);
  for (int32_t mode = 0; mode < 2; ++mode) {
    const test::Mpeg4Decoded filtered = test::DecodeMpeg4Stream(
        stream, 176, 144,
        mode ? +[](Mpeg4Context* ctx) { MPEG4_SetDeblock(ctx, 1), MPEG4_SetDeblockMode(ctx, 1); }
             : +[](Mpeg4Context* ctx) { MPEG4_SetDeblock(ctx, 1); });
    ASSERT_EQ(filtered.pictures.size(), plain.pictures.size());
    for (size_t i = 0; i < plain.pictures.size(); ++i) {
      test::Bytes want = plain.pictures[i];
      const size_t c = 176 * 144;
      // Output planes at stride 176 / 88: Y, then Cr, then Cb.
      Mpeg4Picture pic{want.data(), want.data() + c + c / 4, want.data() + c};
      // The filter only reads inside the picture for inner edges.
      mpeg4_deblock_picture(mpeg4_routinesFor(mpeg4_cpu_features()), pic, 176, 11, 9,
                            mode ? 0x1C : 0x0C, 4);
      EXPECT_EQ(filtered.pictures[i], want) << "mode " << mode << " picture " << i;
      EXPECT_NE(filtered.pictures[i], plain.pictures[i]) << i;
    }
  }
}

TEST(Mpeg4PostFilter, DeinterlacedLuma) {
  const Mpeg4RoutineSlots& slots = mpeg4_routinesFor(mpeg4_cpu_features());
  for (int32_t h : {16, 6, 4}) {
    constexpr int32_t w = 20, s = 32;
    std::vector<uint8_t> src(size_t(s) * (h + 2)), out(size_t(w) * h, 0xEE);
    uint32_t seed = uint32_t(h);
    for (uint8_t& v : src) v = uint8_t((seed = seed * 1664525u + 1013904223u) >> 24);
    slots.mpeg4_deinterlace_output(src.data(), src.data() + s, out.data(), w, h, 2 * s, w, 0);
    for (int32_t row = 0; row < h; ++row)
      for (int32_t x = 0; x < w; ++x) {
        const auto at = [&](int32_t r) { return int32_t(src[size_t(r * s + x)]); };
        int32_t want = at(row);
        if (row % 2 == 1 && row >= 3 && row + 2 < h)
          want = std::clamp(((2 * at(row) - at(row - 2) - at(row + 2)) * 5 + (at(row - 1) + at(row + 1)) * 8) >> 4, 0, 255);
        ASSERT_EQ(out[size_t(row * w + x)], want) << "height " << h << " row " << row << " x " << x;
      }
  }
}

}  // namespace
}  // namespace nqmvr::mpeg4
