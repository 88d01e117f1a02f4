// The inverse DCT and the half-sample prediction kernels on hand-made
// blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <cstring>
#include <vector>

#include "codec/mpeg4/routine_slots.h"

namespace nqmvr::mpeg4 {
namespace {

// One row of the DC table: a block holding only dc goes through the put or add slot, and all 64
// destination samples must then equal expected.
struct IdctCase {
  const char* what;
  int16_t dc;
  uint8_t before;  // destination samples before the call
  bool add;
  uint8_t expected;
};

TEST(Mpeg4Idct, DcOnlyBlocksAndClearing) {
  // The table is chosen from the features of the CPU running the test, while the next test calls
  // the _c forms directly.
  const Mpeg4RoutineSlots& slots = mpeg4_routinesFor(mpeg4_cpu_features());
  // A lone DC adds dc / 8 to each sample: 8 gives 1, and -16 on 10 gives 8. The large values check
  // clamping, as -2048 gives -256, which leaves -1 even on 255 and so stores 0.
  const IdctCase cases[] = {
      {"DC 8 put", 8, 0, false, 1},
      {"DC -2048 put", -2048, 200, false, 0},
      {"DC -2048 add", -2048, 255, true, 0},
      {"DC 2047 put", 2047, 0, false, 255},
      {"DC 8 add", 8, 254, true, 255},
      {"DC -16 add", -16, 10, true, 8},
  };
  for (const IdctCase& c : cases) {
    alignas(16) int16_t block[64] = {};
    block[0] = c.dc;
    // Rows are 10 apart but the block is 8 wide, so two guard columns per row show a write that
    // runs too far right.
    uint8_t pic[8 * 10];
    std::memset(pic, c.before, sizeof(pic));
    uint8_t* dst[1] = {pic};
    const int32_t stride[1] = {10};
    (c.add ? slots.mpeg4_idct_add : slots.mpeg4_idct_put)(block, dst, stride, 1);
    for (int r = 0; r < 8; ++r) {
      for (int x = 0; x < 8; ++x) EXPECT_EQ(pic[10 * r + x], c.expected) << c.what;
      for (int x = 8; x < 10; ++x) EXPECT_EQ(pic[10 * r + x], c.before) << c.what;  // untouched
    }
    // Both forms must hand the coefficients back as zeros.
    EXPECT_TRUE(std::all_of(block, block + 64, [](int16_t v) { return v == 0; })) << c.what;
  }
}

// The portable forms take blocks with a DC alone as one constant: over the
// whole 16-bit range it equals the full transform's output, written and
// added to samples across 0..255.
TEST(Mpeg4Idct, DcAloneEqualsTheTransformOverTheWholeRange) {
  constexpr uint8_t kBefore[4] = {0, 1, 128, 255};
  // The counter is wider than int16_t so that it can pass 32767 and end the loop.
  for (int32_t dc = -32768; dc <= 32767; ++dc) {
    int16_t ref[64] = {};
    ref[0] = int16_t(dc);
    // Transforms in place and leaves signed, unclamped values, so one ref serves both the put and
    // the add comparison below.
    mpeg4_idct(ref);
    for (const bool add : {false, true}) {
      int16_t block[64] = {};
      block[0] = int16_t(dc);
      // The low two bits of dc pick the starting sample, so four neighbouring DCs cover all four
      // values; -1 becomes index 3, which is 255.
      const uint8_t before = kBefore[uint32_t(dc) & 3];
      uint8_t pic[64];
      std::memset(pic, before, sizeof(pic));
      uint8_t* dst[1] = {pic};
      const int32_t stride[1] = {8};
      (add ? mpeg4_idct_add_c : mpeg4_idct_put_c)(block, dst, stride, 1);
      for (int i = 0; i < 64; ++i) {
        const int32_t v = (add ? before : 0) + ref[i];
        ASSERT_EQ(pic[i], v < 0 ? 0 : (v > 255 ? 255 : v)) << "DC " << dc << (add ? " add" : " put");
      }
      ASSERT_EQ(block[0], 0) << "DC " << dc;
    }
  }
}

// A full block against the separable transform worked in doubles: the
// integer transform stays within one of it.
TEST(Mpeg4Idct, CloseToTheExactTransform) {
  uint32_t seed = 7;
  // The fixed seed repeats the same blocks on every run. The comma expression steps the seed, then
  // returns a value from -200 to 200.
  auto next = [&] { return seed = seed * 1103515245u + 12345u, int32_t((seed >> 16) % 401) - 200; };
  for (int t = 0; t < 50; ++t) {
    int16_t block[64];
    for (int16_t& v : block) v = int16_t(next());
    double ref[64];
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        double s = 0;
        for (int v = 0; v < 8; ++v)
          for (int u = 0; u < 8; ++u) {
            // The zero frequency is weighted by 1 / sqrt(2) in each direction. With the division
            // by 4 below, a lone DC of 8 gives 8 / 2 / 4 = 1.
            const double cu = u ? 1 : 1 / std::sqrt(2.0), cv = v ? 1 : 1 / std::sqrt(2.0);
            s += cu * cv * block[8 * v + u] * std::cos((2 * x + 1) * u * std::numbers::pi / 16) *
                 std::cos((2 * y + 1) * v * std::numbers::pi / 16);
          }
        ref[8 * y + x] = s / 4;
      }
    mpeg4_idct(block);
    for (int i = 0; i < 64; ++i) {
      // With 64 coefficients of up to 200 the exact sum can leave -256..255, so the reference is
      // limited to that range before comparing.
      const double clipped = std::min(255.0, std::max(-256.0, ref[i]));
      EXPECT_NEAR(block[i], clipped, 1.0) << t << " " << i;
    }
  }
}

// A 16x16 picture with 16 samples of border on each side, 48 in total. Coordinates from -16 to 31
// are valid in at(), which does no range check.
struct Plane {
  static constexpr int32_t kStride = 48, kBorder = 16;
  std::vector<uint8_t> bytes = std::vector<uint8_t>(kStride * 48, 0);
  uint8_t* origin() { return bytes.data() + kBorder * kStride + kBorder; }
  uint8_t& at(int32_t x, int32_t y) { return origin()[y * kStride + x]; }
};

TEST(Mpeg4HalfSample, CasesAndRounding) {
  const Mpeg4RoutineSlots& slots = mpeg4_routinesFor(mpeg4_cpu_features());
  struct Case {
    const char* what;
    int32_t mvx, mvy, rounding;
    uint8_t a, b, c, d;  // samples at (0,0), (1,0), (0,1), (1,1) of the source block
    uint8_t expected;
  };
  // Rounding 1 lowers the bias by one. Horizontally 1 and 2 give (3 + 1) >> 1 = 2 or 3 >> 1 = 1;
  // diagonally 1, 1, 2, 2 give 8 >> 2 = 2 or 7 >> 2 = 1.
  const Case cases[] = {
      {"whole", 0, 0, 0, 9, 1, 1, 1, 9},
      {"horizontal r0", 1, 0, 0, 1, 2, 0, 0, 2},
      {"horizontal r1", 1, 0, 1, 1, 2, 0, 0, 1},
      {"vertical r0", 0, 1, 0, 1, 0, 2, 0, 2},
      {"vertical r1", 0, 1, 1, 1, 0, 2, 0, 1},
      {"diagonal r0", 1, 1, 0, 1, 1, 2, 2, 2},
      {"diagonal r1", 1, 1, 1, 1, 1, 2, 2, 1},
      {"diagonal 1112 r0", 1, 1, 0, 1, 1, 1, 2, 1},
      {"diagonal 1112 r1", 1, 1, 1, 1, 1, 1, 2, 1},
  };
  for (const Case& c : cases) {
    Plane ref, dst;
    // Source block at (8, 8) shifted by the whole part (0 here).
    ref.at(8, 8) = c.a, ref.at(9, 8) = c.b, ref.at(8, 9) = c.c, ref.at(9, 9) = c.d;
    slots.mpeg4_hpel_8x8(dst.origin(), ref.origin(), 8, 8, c.mvx, c.mvy, Plane::kStride,
                               c.rounding);
    EXPECT_EQ(dst.at(8, 8), c.expected) << c.what;
  }
  // mvx -1 at x 0: columns -1 to 7, each sample averaged with its left one.
  Plane ref, dst;
  // The ramp holds 10 at x = -1 and 20 at x = 0, so the first predicted sample is (10 + 20 + 1) >>
  // 1 = 15.
  for (int x = -1; x < 9; ++x) ref.at(x, 0) = uint8_t(10 * (x + 2));
  slots.mpeg4_hpel_8x8(dst.origin(), ref.origin(), 0, 0, -1, 0, Plane::kStride, 0);
  for (int x = 0; x < 8; ++x) EXPECT_EQ(dst.at(x, 0), (ref.at(x - 1, 0) + ref.at(x, 0) + 1) >> 1);
  // mvx 3, mvy -3: diagonal from column x + 1, row y - 2.
  Plane r2, d2;
  // Vectors count half samples and split by flooring: 3 is 1 plus a half, -3 is -2 plus a half.
  // The expected mean is 42 >> 2 = 10.
  r2.at(9, 6) = 4, r2.at(10, 6) = 8, r2.at(9, 7) = 12, r2.at(10, 7) = 16;
  slots.mpeg4_hpel_8x8(d2.origin(), r2.origin(), 8, 8, 3, -3, Plane::kStride, 0);
  EXPECT_EQ(d2.at(8, 8), (4 + 8 + 12 + 16 + 2) >> 2);
}

TEST(Mpeg4HalfSample, AveragingAndBlockExtent) {
  const Mpeg4RoutineSlots& slots = mpeg4_routinesFor(mpeg4_cpu_features());
  Plane ref, dst;
  std::fill(ref.bytes.begin(), ref.bytes.end(), 13);
  std::fill(dst.bytes.begin(), dst.bytes.end(), 10);
  slots.mpeg4_hpel_avg_8x8(dst.origin(), ref.origin(), 8, 8, 0, 0, Plane::kStride, 0);
  // The average with the old sample rounds up: (10 + 13 + 1) >> 1 = 12.
  EXPECT_EQ(dst.at(8, 8), 12);
  std::fill(ref.bytes.begin(), ref.bytes.end(), 255);
  std::fill(dst.bytes.begin(), dst.bytes.end(), 0);
  slots.mpeg4_hpel_avg_8x8(dst.origin(), ref.origin(), 0, 0, 1, 1, Plane::kStride, 0);
  EXPECT_EQ(dst.at(0, 0), 128);
  // A 16x16 call writes its 256 samples and no others; an 8x8 call its 64.
  for (int size : {8, 16}) {
    Plane r, d;
    std::fill(r.bytes.begin(), r.bytes.end(), 50);
    std::fill(d.bytes.begin(), d.bytes.end(), 7);
    (size == 16 ? slots.mpeg4_hpel_16x16 : slots.mpeg4_hpel_8x8)(
        d.origin(), r.origin(), 8, 8, 3, 5, Plane::kStride, 1);
    int written = 0;
    // A flat source of 50 predicts 50 everywhere, so each sample that differs from 7 was written.
    // The count spans the whole plane, border included.
    for (uint8_t v : d.bytes) written += v != 7;
    EXPECT_EQ(written, size * size);
    EXPECT_EQ(d.at(8, 8), 50);  // (4 x 50 + 2 - 1) >> 2
    EXPECT_EQ(d.at(8 + size - 1, 8 + size - 1), 50);
  }
}

}  // namespace
}  // namespace nqmvr::mpeg4
