// Luma and chroma prediction: the six-tap filter against the H.264 sample
// formulas, the four-tap and bilinear filters against their formulas and
// worked numbers, the chroma filter, and prediction through clamped windows
// for vectors that leave the bordered reference plane.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "codec/h264v/routine_slots.h"
#include "common/cpu_level.h"

namespace nqmvr::h264v {
namespace {

int Clip(int v) { return std::clamp(v, 0, 255); }

// A test image addressed around an origin, with room for every filter.
struct Image {
  static constexpr int kStride = 64;
  std::vector<uint8_t> data = std::vector<uint8_t>(kStride * kStride, 0);
  uint8_t* origin() { return data.data() + 16 * kStride + 16; }
  int at(int x, int y) { return origin()[y * kStride + x]; }
  void Random(std::mt19937& rng) {
    for (uint8_t& v : data) v = uint8_t(rng());
  }
};

// ---- six-tap: the standard's sample positions, computed sample by sample ----

int SixTapRow(Image& im, int x, int y) {  // b1: between (x, y) and (x + 1, y)
  return im.at(x - 2, y) - 5 * im.at(x - 1, y) + 20 * im.at(x, y) + 20 * im.at(x + 1, y) -
         5 * im.at(x + 2, y) + im.at(x + 3, y);
}
int SixTapCol(Image& im, int x, int y) {  // h1
  return im.at(x, y - 2) - 5 * im.at(x, y - 1) + 20 * im.at(x, y) + 20 * im.at(x, y + 1) -
         5 * im.at(x, y + 2) + im.at(x, y + 3);
}
int HalfB(Image& im, int x, int y) { return Clip((SixTapRow(im, x, y) + 16) >> 5); }
int HalfH(Image& im, int x, int y) { return Clip((SixTapCol(im, x, y) + 16) >> 5); }
int HalfJ(Image& im, int x, int y) {
  const int j1 = SixTapRow(im, x, y - 2) - 5 * SixTapRow(im, x, y - 1) + 20 * SixTapRow(im, x, y) +
                 20 * SixTapRow(im, x, y + 1) - 5 * SixTapRow(im, x, y + 2) +
                 SixTapRow(im, x, y + 3);
  return Clip((j1 + 512) >> 10);
}
int Avg(int a, int b) { return (a + b + 1) >> 1; }

int StandardSample(Image& im, int x, int y, int fx, int fy) {
  const int G = im.at(x, y), b = HalfB(im, x, y), h = HalfH(im, x, y), j = HalfJ(im, x, y);
  const int s = HalfB(im, x, y + 1), m = HalfH(im, x + 1, y);
  switch (fy * 4 + fx) {
    case 0:
      return G;
    case 1:
      return Avg(G, b);
    case 2:
      return b;
    case 3:
      return Avg(b, im.at(x + 1, y));
    case 4:
      return Avg(G, h);
    case 5:
      return Avg(b, h);
    case 6:
      return Avg(b, j);
    case 7:
      return Avg(b, m);
    case 8:
      return h;
    case 9:
      return Avg(h, j);
    case 10:
      return j;
    case 11:
      return Avg(j, m);
    case 12:
      return Avg(h, im.at(x, y + 1));
    case 13:
      return Avg(h, s);
    case 14:
      return Avg(j, s);
    default:
      return Avg(m, s);
  }
}

TEST(SixTap, AllSixteenPositionsMatchTheStandardSamples) {
  std::mt19937 rng(6);
  Image im;
  for (int trial = 0; trial < 3; ++trial) {
    im.Random(rng);
    for (int fy = 0; fy < 4; ++fy)
      for (int fx = 0; fx < 4; ++fx)
        for (MotionVector base : {MotionVector{0, 0}, MotionVector{-8, 4}, MotionVector{12, -12}}) {
          const MotionVector mv{int16_t(base.x + fx), int16_t(base.y + fy)};
          uint8_t dst[16 * 20];
          H264_lumaSixTap16x16_c(dst, im.origin(), mv, Image::kStride, 20);
          for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
              ASSERT_EQ(dst[y * 20 + x],
                        StandardSample(im, x + (mv.x >> 2), y + (mv.y >> 2), fx, fy))
                  << "phase " << fx << "," << fy << " at " << x << "," << y;
        }
  }
}

TEST(SixTap, CentreOfASingleBrightSampleIsNotRoundedTwice) {
  Image im;
  im.origin()[0] = 255;
  uint8_t dst[256];
  H264_lumaSixTap16x16_c(dst, im.origin(), MotionVector{2, 2}, Image::kStride, 16);
  // j(0,0) = 255 * 20 * 20 = 102000 -> (102000 + 512) >> 10 = 100; the
  // rounded-intermediate route would give ((5100+16)>>5)*20 -> 99.
  EXPECT_EQ(dst[0], 100);
  // j(-1..) falls outside the block; j(1,0) sees the sample at tap -1: -5*20*255.
  EXPECT_EQ(dst[1], 0);
  // j(0,2): taps (0, -2) -> 1 * 20 * 255 = 5100 -> 5.
  EXPECT_EQ(dst[2 * 16], 5);
}

// ---- four-tap ----

TEST(FourTap, WorkedNumbers) {
  struct Case {
    int16_t fx, fy;
    int px, py, value;  // one sample set in a zero image
    int ox, oy, want;   // output sample and its value
  };
  const Case cases[] = {
      // 53 * 255 = 13515 -> (13515 + 16) >> 5 = 422; (53 * 422 + 63) >> 7 = 175.
      {1, 1, 1, 1, 255, 1, 1, 175},
      // 18 * 255 = 4590 -> 143; (18 * 143 + 63) >> 7 = 20.
      {1, 1, 1, 1, 255, 0, 0, 20},
      // Horizontal only, phase 3: taps -3, 18, 53, -4: (53 * 200 + 31) >> 6 = 166.
      {3, 0, 1, 0, 200, 0, 0, 166},
      // Vertical only, phase 1: (18 * 200 + 32) >> 6 = 56.
      {0, 1, 0, 1, 200, 0, 0, 56},
      // Half phase horizontal, 9 * 100 = 900: (900 + 7) >> 4 = 56 (not 56.75 rounded up).
      {2, 0, 1, 0, 100, 0, 0, 56},
      // Half phase vertical: (900 + 8) >> 4 = 56.
      {0, 2, 0, 1, 100, 0, 0, 56},
      // Both half: s1 = 1; m = (9 * 100 + 1) >> 1 = 450; (9 * 450 + 63) >> 7 = 32.
      {2, 2, 1, 1, 100, 0, 0, 32},
  };
  for (const Case& c : cases) {
    Image im;
    im.origin()[c.py * Image::kStride + c.px] = uint8_t(c.value);
    uint8_t dst[256];
    H264_lumaFourTap16x16_c(dst, im.origin(), MotionVector{c.fx, c.fy}, Image::kStride, 16);
    EXPECT_EQ(dst[c.oy * 16 + c.ox], c.want) << c.fx << "," << c.fy;
  }
}

TEST(FourTap, HalfPhaseRoundsRowsDownAndColumnsUp) {
  // Samples 1, 1, 0, 0 at offsets -1..+2 sum to 8 with the half-phase taps.
  Image row, col;
  row.origin()[-1] = 1;
  row.origin()[0] = 1;
  col.origin()[-Image::kStride] = 1;
  col.origin()[0] = 1;
  uint8_t a[256], b[256];
  H264_lumaFourTap16x16_c(a, row.origin(), MotionVector{2, 0}, Image::kStride, 16);
  H264_lumaFourTap16x16_c(b, col.origin(), MotionVector{0, 2}, Image::kStride, 16);
  EXPECT_EQ(a[0], 0);
  EXPECT_EQ(b[0], 1);
}

TEST(FourTap, FlatAreaStaysFlatAtEveryPhase) {
  Image im;
  std::fill(im.data.begin(), im.data.end(), 77);
  for (int16_t fy = 0; fy < 4; ++fy)
    for (int16_t fx = 0; fx < 4; ++fx) {
      uint8_t dst[256];
      H264_lumaFourTap16x16_c(dst, im.origin(), MotionVector{fx, fy}, Image::kStride, 16);
      for (uint8_t v : dst) ASSERT_EQ(v, 77) << fx << "," << fy;
    }
}

TEST(FourTap, MatchesItsTwoPassFormulaOnRandomData) {
  std::mt19937 rng(44);
  Image im;
  im.Random(rng);
  for (int16_t fy = 0; fy < 4; ++fy)
    for (int16_t fx = 0; fx < 4; ++fx) {
      const MotionVector mv{int16_t(fx - 8), int16_t(fy + 4)};  // integer part (-2, 1)
      uint8_t dst[256];
      H264_lumaFourTap16x16_c(dst, im.origin(), mv, Image::kStride, 16);
      const int32_t* tx = H264_fourTapTable[fx];
      const int32_t* ty = H264_fourTapTable[fy];
      const int sx = fx == 2 ? 4 : 6, sy = fy == 2 ? 4 : 6;
      for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
          const int X = x - 2, Y = y + 1;
          int want;
          if (fx == 0 && fy == 0) {
            want = im.at(X, Y);
          } else if (fy == 0) {
            int s = 0;
            for (int k = 0; k < 4; ++k) s += tx[k] * im.at(X - 1 + k, Y);
            want = Clip((s + (1 << (sx - 1)) - 1) >> sx);
          } else if (fx == 0) {
            int s = 0;
            for (int k = 0; k < 4; ++k) s += ty[k] * im.at(X, Y - 1 + k);
            want = Clip((s + (1 << (sy - 1))) >> sy);
          } else {
            const int s1 = sx + sy - 7;
            int s = 0;
            for (int k = 0; k < 4; ++k) {
              int m = 0;
              for (int l = 0; l < 4; ++l) m += ty[l] * im.at(X - 1 + k, Y - 1 + l);
              s += tx[k] * ((m + (1 << (s1 - 1))) >> s1);
            }
            want = Clip((s + 63) >> 7);
          }
          ASSERT_EQ(dst[y * 16 + x], want) << fx << "," << fy << " at " << x << "," << y;
        }
    }
}

// ---- bilinear ----

TEST(Bilinear, HalfPositionsAndUntouchedQuarterPositions) {
  Image im;
  uint8_t* o = im.origin() + 5 * Image::kStride + 3;  // integer part (3, 5)
  o[0] = 10;
  o[1] = 20;
  o[Image::kStride] = 30;
  o[Image::kStride + 1] = 41;
  struct Case {
    int16_t fx, fy;
    int want;
  };
  for (const Case c : {Case{0, 0, 10}, Case{2, 0, 15}, Case{0, 2, 20}, Case{2, 2, 26}}) {
    uint8_t dst[256] = {};
    H264_lumaBilinear16x16_c(dst, im.origin(), MotionVector{int16_t(12 + c.fx), int16_t(20 + c.fy)},
                             Image::kStride, 16);
    EXPECT_EQ(dst[0], c.want) << c.fx << "," << c.fy;
  }
  for (MotionVector odd : {MotionVector{1, 0}, MotionVector{0, 3}, MotionVector{-1, -2}}) {
    uint8_t dst[256];
    std::fill(std::begin(dst), std::end(dst), 9);
    H264_lumaBilinear16x16_c(dst, im.origin(), odd, Image::kStride, 16);
    for (uint8_t v : dst) ASSERT_EQ(v, 9);
  }
}

// ---- chroma ----

TEST(ChromaPrediction, EighthSampleWeightsAndBorderOffset) {
  // Plane of width 16 (stride 48) with a 16-sample border; the block at
  // chroma sample (8, 0) starts at border offset (16 + 8, 16).
  const int W = 16, stride = W + 32;
  std::vector<uint8_t> plane(stride * 48, 0);
  uint8_t* a = plane.data() + 16 * stride + 24;
  a[0] = 64;
  a[1] = 128;
  a[stride] = 0;
  a[stride + 1] = 255;
  uint8_t dst[8 * 8];
  // dx = 3, dy = 5: (5*3*64 + 3*3*128 + 5*5*0 + 3*5*255 + 32) >> 6 = 93.
  H264_chromaPred8x8_c(8, 0, W, 8, dst, MotionVector{3, 5}, plane.data());
  EXPECT_EQ(dst[0], 93);
  // A negative vector: -13 = -2 samples + 3 eighths.
  std::vector<uint8_t> p2(stride * 48, 0);
  p2[16 * stride + 16 - 2] = 80;  // block (0, 0) moved left by 2
  H264_chromaPred8x8_c(0, 0, W, 8, dst, MotionVector{-13, 0}, p2.data());
  EXPECT_EQ(dst[0], (5 * 8 * 80 + 32) >> 6);
}

// ---- clamped windows ----

// A bordered plane of w x h samples (border b) and, for comparison, the same
// picture with a far larger replicated border.
struct BorderedPair {
  int w, h, b, big;
  std::vector<uint8_t> bordered, wide;
  BorderedPair(int w_, int h_, int b_, std::mt19937& rng) : w(w_), h(h_), b(b_), big(400) {
    std::vector<uint8_t> pic(w * h);
    for (uint8_t& v : pic) v = uint8_t(rng());
    bordered = Extend(pic, b);
    wide = Extend(pic, big);
  }
  std::vector<uint8_t> Extend(const std::vector<uint8_t>& pic, int border) const {
    const int s = w + 2 * border;
    std::vector<uint8_t> out(size_t(s) * (h + 2 * border));
    for (int y = 0; y < h + 2 * border; ++y)
      for (int x = 0; x < s; ++x)
        out[size_t(y) * s + x] =
            pic[std::clamp(y - border, 0, h - 1) * w + std::clamp(x - border, 0, w - 1)];
    return out;
  }
};

TEST(ClampedWindow, LumaFarVectorsReadInsideThePlaneAndMatchAReplicatedEdge) {
  std::mt19937 rng(66);
  BorderedPair pair(48, 32, 32, rng);
  const int wideStride = pair.w + 2 * pair.big;
  const MotionVector vectors[] = {{0, 0},       {-126, 61}, {-127, -130}, {300, 5},       {7, -900},
                                  {-1000, 999}, {190, 130}, {61, -135},   {-32768, 32767}};
  for (luma_mc_fn* mc :
       {&H264_lumaSixTap16x16_c, &H264_lumaFourTap16x16_c, &H264_lumaBilinear16x16_c})
    for (const MotionVector mv : vectors)
      for (int mb = 0; mb < 6; ++mb) {
        const int pixX = 16 * (mb % 3), pixY = 16 * (mb / 3);
        uint8_t got[16 * 16], want[16 * 16];
        std::fill(std::begin(got), std::end(got), 1);
        std::fill(std::begin(want), std::end(want), 1);
        H264_predictLuma16x16(mc, got, 16, pair.bordered.data(), pair.w, pair.h, pixX, pixY, mv);
        const uint8_t* ref =
            pair.wide.data() + size_t(pixY + pair.big) * wideStride + pixX + pair.big;
        if (std::abs(mv.x) < 4 * 300 && std::abs(mv.y) < 4 * 300) {
          mc(want, ref, mv, wideStride, 16);
          ASSERT_TRUE(std::equal(std::begin(got), std::end(got), std::begin(want)))
              << mv.x << "," << mv.y << " mb " << mb;
        }
      }
}

TEST(ClampedWindow, ChromaFarVectorsReadInsideThePlaneAndMatchAReplicatedEdge) {
  const H264RoutineSlots& slots = H264_routinesFor(CpuFeatures());
  std::mt19937 rng(67);
  BorderedPair pair(24, 16, 16, rng);
  const MotionVector vectors[] = {{0, 0},    {-126, 61},   {-131, -140}, {300, 5},
                                  {7, -900}, {-1000, 999}, {190, 130},   {-32768, 32767}};
  for (const MotionVector mv : vectors)
    for (int mb = 0; mb < 6; ++mb) {
      const int bx = 8 * (mb % 3), by = 8 * (mb / 3);
      uint8_t got[8 * 8], want[8 * 8];
      H264_predictChroma8x8(slots.H264_chromaPred8x8, got, 8, pair.bordered.data(), pair.w, pair.h,
                            bx, by, mv);
      if (std::abs(mv.x) < 8 * 350 && std::abs(mv.y) < 8 * 350) {
        // The wide plane is addressed like a plane of width w + 2 (big - 16)
        // whose block sits (big - 16) samples further in.
        const int extra = pair.big - 16;
        H264_chromaPred8x8_c(bx + extra, by + extra, pair.w + 2 * extra, 8, want, mv,
                             pair.wide.data());
        ASSERT_TRUE(std::equal(std::begin(got), std::end(got), std::begin(want)))
            << mv.x << "," << mv.y << " mb " << mb;
      }
    }
}

}  // namespace
}  // namespace nqmvr::h264v
