// The quarter-sample filter passes and block predictions on hand-made lines
// and blocks: the mirrored end weights, clipping, both roundings, the
// quarter positions, blending, and which scratch rows a prediction uses.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "codec/mpeg4/quarter_sample.h"

namespace nqmvr::mpeg4 {
namespace {

using Line = std::array<uint8_t, 17>;

// One 16-sample horizontal line through pass k of the plain or blending half.
std::array<uint8_t, 16> RunLine(const Line& s, int32_t k, int32_t r, bool blend = false,
                                uint8_t before = 0) {
  std::array<uint8_t, 16> out;
  out.fill(before);
  (blend ? mpeg4_qpel_blend : mpeg4_qpel_put)[k](out.data(), s.data(), 1, 17, r);
  return out;
}

TEST(Mpeg4QuarterSample, FilterWeightsMirroringAndClipping) {
  Line one{};
  one[6] = 4;  // s[i + 1] = 4 at i = 5
  EXPECT_EQ(RunLine(one, 0, 0)[5], 3);
  EXPECT_EQ(RunLine(one, 0, 1)[5], 2);
  EXPECT_EQ(RunLine(one, 1, 0)[5], 2);  // a quarter after s[5]
  EXPECT_EQ(RunLine(one, 1, 1)[5], 1);
  EXPECT_EQ(RunLine(one, 2, 0)[5], 4);  // three quarters after s[5]
  EXPECT_EQ(RunLine(one, 2, 1)[5], 3);

  Line first{};
  first[0] = 32;
  for (int32_t r = 0; r < 2; ++r) {
    const auto o = RunLine(first, 0, r);
    EXPECT_EQ(o[0], 14);
    EXPECT_EQ(o[1], 0);  // clipped from a negative sum
    EXPECT_EQ(o[2], 2);
  }

  Line last{};
  last[15] = last[16] = 255;
  const auto r0 = RunLine(last, 0, 0), r1 = RunLine(last, 0, 1);
  EXPECT_EQ((std::array<int, 4>{r0[12], r0[13], r0[14], r0[15]}), (std::array<int, 4>{16, 0, 128, 255}));
  EXPECT_EQ((std::array<int, 4>{r1[12], r1[13], r1[14], r1[15]}), (std::array<int, 4>{16, 0, 127, 255}));

  Line alternating;
  for (int i = 0; i < 17; ++i) alternating[size_t(i)] = i % 2 ? 255 : 0;
  const auto a = RunLine(alternating, 0, 0);
  std::array<uint8_t, 16> expected;
  expected.fill(128);
  expected[0] = 207, expected[1] = 96, expected[2] = 135;
  expected[13] = 135, expected[14] = 96, expected[15] = 207;
  EXPECT_EQ(a, expected);

  Line flat;
  flat.fill(100);
  for (int32_t k = 0; k < 3; ++k)
    for (int32_t r = 0; r < 2; ++r) EXPECT_EQ(RunLine(flat, k, r)[7], 100) << k << " " << r;

  Line white;
  white.fill(255);
  EXPECT_EQ(RunLine(white, 0, 1, true, 0)[3], 128);  // blending keeps its + 1 under rounding 1
}

// A vertical pass equals the horizontal one on the transposed block.
TEST(Mpeg4QuarterSample, VerticalPassesMatchHorizontalOnesTransposed) {
  constexpr int32_t kStride = 24;
  std::vector<uint8_t> src(kStride * 17), srcT(kStride * 17);
  uint32_t seed = 7;
  for (int y = 0; y < 17; ++y)
    for (int x = 0; x < 17; ++x) {
      seed = seed * 1103515245u + 12345u;
      src[size_t(y * kStride + x)] = srcT[size_t(x * kStride + y)] = uint8_t(seed >> 24);
    }
  for (int32_t k = 0; k < 3; ++k)
    for (int32_t r = 0; r < 2; ++r) {
      std::vector<uint8_t> h(kStride * 17, 0), v(kStride * 17, 0);
      mpeg4_qpel_put[k](h.data(), src.data(), 16, kStride, r);
      mpeg4_qpel_put[k + 3](v.data(), srcT.data(), 16, kStride, r);
      for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
          ASSERT_EQ(h[size_t(y * kStride + x)], v[size_t(x * kStride + y)]) << k << " " << r;
    }
}

TEST(Mpeg4QuarterSample, BlockPredictionsAndScratchUse) {
  const Mpeg4RoutineSlots& slots = mpeg4_routinesFor(mpeg4_cpu_features());
  constexpr int32_t kStride = 64;
  std::vector<uint8_t> ref(kStride * 64), dst(kStride * 64), scratch(kStride * 20);
  for (size_t i = 0; i < ref.size(); ++i) ref[i] = uint8_t((i * 37) ^ (i >> 3));
  uint8_t* origin = ref.data() + 16 * kStride + 16;
  uint8_t* dOrigin = dst.data() + 16 * kStride + 16;

  // Whole-sample (4, 4): a copy one sample right and down, scratch untouched.
  std::fill(scratch.begin(), scratch.end(), uint8_t(0xAA));
  mpeg4_qpel_16x16(slots, dOrigin, origin, scratch.data(), 0, 0, 4, 4, kStride, 0);
  for (int y = 0; y < 16; ++y)
    ASSERT_EQ(std::memcmp(dOrigin + y * kStride, origin + (y + 1) * kStride + 1, 16), 0);
  EXPECT_TRUE(std::all_of(scratch.begin(), scratch.end(), [](uint8_t v) { return v == 0xAA; }));

  // (-1, 0): the three-quarter pass from one column to the left.
  std::vector<uint8_t> want(kStride * 64, 0);
  mpeg4_qpel_put[2](want.data() + 16 * kStride + 16, origin - 1, 16, kStride, 0);
  mpeg4_qpel_16x16(slots, dOrigin, origin, scratch.data(), 0, 0, -1, 0, kStride, 0);
  for (int y = 0; y < 16; ++y)
    ASSERT_EQ(std::memcmp(dOrigin + y * kStride, want.data() + (16 + y) * kStride + 16, 16), 0);

  // Both fractions: 17 rows of 16 into the scratch, nothing beyond; the 8x8
  // form 9 rows of 8. Only the block's own samples of dst are written.
  for (int32_t size : {16, 8}) {
    std::fill(scratch.begin(), scratch.end(), uint8_t(0xAA));
    std::fill(dst.begin(), dst.end(), uint8_t(0x55));
    (size == 16 ? mpeg4_qpel_16x16 : mpeg4_qpel_8x8)(slots, dOrigin, origin, scratch.data(), 8, 8,
                                                       5, 7, kStride, 1);
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < kStride; ++x) {
        const bool written = y <= size && x < size;
        if (!written) {
          ASSERT_EQ(scratch[size_t(y * kStride + x)], 0xAA) << size << " " << y << " " << x;
        }
      }
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < kStride; ++x) {
        const bool inside = y >= 24 && y < 24 + size && x >= 24 && x < 24 + size;
        if (!inside) {
          ASSERT_EQ(dst[size_t(y * kStride + x)], 0x55) << size;
        }
      }
  }

  // Averaging form: the mean of what dst held and the plain prediction.
  std::vector<uint8_t> plain(dst.size(), 0);
  mpeg4_qpel_16x16(slots, plain.data() + 16 * kStride + 16, origin, scratch.data(), 0, 0, 6, 3,
                   kStride, 0);
  std::fill(dst.begin(), dst.end(), uint8_t(10));
  mpeg4_qpel_avg_16x16(slots, dOrigin, origin, scratch.data(), 0, 0, 6, 3, kStride, 0);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      ASSERT_EQ(dOrigin[y * kStride + x], (10 + plain[size_t((16 + y) * kStride + 16 + x)] + 1) >> 1);
}

}  // namespace
}  // namespace nqmvr::mpeg4
