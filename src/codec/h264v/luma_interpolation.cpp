// The three 16x16 luma prediction filters (portable forms): half-sample
// bilinear, the H.264 six-tap quarter-sample filter, and the four-tap
// quarter-sample filter. Each takes the co-located reference position and
// adds the vector's integer part itself.
#include <cstring>

#include "codec/h264v/routine_slots.h"
#include "codec/shared/sample_math.h"
#include "codec/h264v/six_tap_cases.h"

namespace nqmvr::h264v {

using h264k::Clip255;
using h264k::Clip3;

const int32_t H264_fourTapTable[4][4] = {
    {0, 1, 0, 0},
    {-4, 53, 18, -3},
    {-1, 9, 9, -1},
    {-3, 18, 53, -4},
};

namespace {

void Copy16x16(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride) {
  for (int y = 0; y < 16; ++y) std::memcpy(dst + y * dstStride, src + y * srcStride, 16);
}

// ---- six-tap ----

inline int32_t SixTap(const uint8_t* p, int32_t step) {
  return p[-2 * step] - 5 * p[-step] + 20 * p[0] + 20 * p[step] - 5 * p[2 * step] + p[3 * step];
}

// Rows of 16 are computed into local arrays before they are stored, so that
// the compiler sees no aliasing and can vectorise the loops.

// Half sample between columns x and x + 1 (b), 16x16 into rows of 16.
void HalfHorizontal(uint8_t* out, const uint8_t* src, int32_t stride) {
  for (int y = 0; y < 16; ++y) {
    const uint8_t* s = src + y * stride;
    int32_t sum[16];
    for (int x = 0; x < 16; ++x)
      sum[x] = s[x - 2] - 5 * s[x - 1] + 20 * s[x] + 20 * s[x + 1] - 5 * s[x + 2] + s[x + 3];
    for (int x = 0; x < 16; ++x) out[16 * y + x] = Clip255((sum[x] + 16) >> 5);
  }
}

// Half sample between rows y and y + 1 (h).
void HalfVertical(uint8_t* out, const uint8_t* src, int32_t stride) {
  for (int y = 0; y < 16; ++y) {
    const uint8_t* s = src + y * stride;
    int32_t sum[16];
    for (int x = 0; x < 16; ++x)
      sum[x] = s[x - 2 * stride] - 5 * s[x - stride] + 20 * s[x] + 20 * s[x + stride] -
               5 * s[x + 2 * stride] + s[x + 3 * stride];
    for (int x = 0; x < 16; ++x) out[16 * y + x] = Clip255((sum[x] + 16) >> 5);
  }
}

// Centre half sample (j) from the unrounded horizontal intermediates of
// rows -2 .. 18.
void HalfCentre(uint8_t* out, const uint8_t* src, int32_t stride) {
  int32_t mid[21][16];
  for (int y = 0; y < 21; ++y)
    for (int x = 0; x < 16; ++x) mid[y][x] = SixTap(src + (y - 2) * stride + x, 1);
  for (int y = 0; y < 16; ++y) {
    const int32_t* m0 = mid[y];
    int32_t sum[16];
    for (int x = 0; x < 16; ++x)
      sum[x] =
          m0[x] - 5 * m0[16 + x] + 20 * m0[32 + x] + 20 * m0[48 + x] - 5 * m0[64 + x] + m0[80 + x];
    for (int x = 0; x < 16; ++x) out[16 * y + x] = Clip255((sum[x] + 512) >> 10);
  }
}

// One of the sixteen six-tap positions: a pass (or integer copy) of kind
// `kind` at sample offset (dx, dy) from the integer position.
void RunPass(uint8_t* out, const uint8_t* src, int32_t stride, SixTapPassKind kind, int dx,
             int dy) {
  const uint8_t* p = src + dy * stride + dx;
  switch (kind) {
    case SixTapPassKind::kInteger:
      Copy16x16(out, 16, p, stride);
      break;
    case SixTapPassKind::kHorizontal:
      HalfHorizontal(out, p, stride);
      break;
    case SixTapPassKind::kVertical:
      HalfVertical(out, p, stride);
      break;
    case SixTapPassKind::kCentre:
      HalfCentre(out, p, stride);
      break;
  }
}

// ---- four-tap ----

inline int FourTapShift(int phase) { return phase == 2 ? 4 : 6; }

}  // namespace

void H264_lumaBilinear16x16_c(uint8_t* dst, const uint8_t* ref, MotionVector mv, int32_t refStride,
                              int32_t dstStride) {
  const int fx = mv.x & 3, fy = mv.y & 3;
  if ((fx | fy) & 1) return;  // quarter positions do not exist in this mode
  const uint8_t* a = ref + (mv.y >> 2) * refStride + (mv.x >> 2);
  for (int y = 0; y < 16; ++y) {
    const uint8_t* r0 = a + y * refStride;
    const uint8_t* r1 = r0 + refStride;
    uint8_t* d = dst + y * dstStride;
    for (int x = 0; x < 16; ++x) {
      if (fx == 0 && fy == 0) {
        d[x] = r0[x];
      } else if (fy == 0) {
        d[x] = uint8_t((r0[x] + r0[x + 1] + 1) >> 1);
      } else if (fx == 0) {
        d[x] = uint8_t((r0[x] + r1[x] + 1) >> 1);
      } else {
        const int top = (r0[x] + r0[x + 1] + 1) >> 1;
        const int bottom = (r1[x] + r1[x + 1] + 1) >> 1;
        d[x] = uint8_t((top + bottom + 1) >> 1);
      }
    }
  }
}

void H264_lumaSixTap16x16_c(uint8_t* dst, const uint8_t* ref, MotionVector mv, int32_t refStride,
                            int32_t dstStride) {
  PredictSixTap<RunPass>(dst, ref, mv, refStride, dstStride, H264_average16x16_c);
}

void H264_lumaFourTap16x16_c(uint8_t* dst, const uint8_t* ref, MotionVector mv, int32_t refStride,
                             int32_t dstStride) {
  const int fx = mv.x & 3, fy = mv.y & 3;
  const uint8_t* src = ref + (mv.y >> 2) * refStride + (mv.x >> 2);
  const int32_t* tx = H264_fourTapTable[fx];
  const int32_t* ty = H264_fourTapTable[fy];
  const int sx = FourTapShift(fx), sy = FourTapShift(fy);
  if (fx == 0 && fy == 0) {
    Copy16x16(dst, dstStride, src, refStride);
    return;
  }
  int32_t sum[16];
  if (fy == 0) {
    const int32_t round = (1 << (sx - 1)) - 1;
    for (int y = 0; y < 16; ++y) {
      const uint8_t* s = src + y * refStride;
      for (int x = 0; x < 16; ++x)
        sum[x] = tx[0] * s[x - 1] + tx[1] * s[x] + tx[2] * s[x + 1] + tx[3] * s[x + 2];
      for (int x = 0; x < 16; ++x) dst[y * dstStride + x] = Clip255((sum[x] + round) >> sx);
    }
    return;
  }
  if (fx == 0) {
    const int32_t round = 1 << (sy - 1);
    for (int y = 0; y < 16; ++y) {
      const uint8_t* s = src + y * refStride;
      for (int x = 0; x < 16; ++x)
        sum[x] = ty[0] * s[x - refStride] + ty[1] * s[x] + ty[2] * s[x + refStride] +
                 ty[3] * s[x + 2 * refStride];
      for (int x = 0; x < 16; ++x) dst[y * dstStride + x] = Clip255((sum[x] + round) >> sy);
    }
    return;
  }
  const int s1 = sx + sy - 7;
  const int32_t round1 = 1 << (s1 - 1);
  for (int y = 0; y < 16; ++y) {
    const uint8_t* s = src + y * refStride - 1;
    int32_t m[19];  // columns -1 .. 17 of this row after the vertical pass
    auto vertical = [&](int i) {
      return (ty[0] * s[i - refStride] + ty[1] * s[i] + ty[2] * s[i + refStride] +
              ty[3] * s[i + 2 * refStride] + round1) >>
             s1;
    };
    for (int i = 0; i < 16; ++i) m[i] = vertical(i);
    for (int i = 16; i < 19; ++i) m[i] = vertical(i);
    for (int x = 0; x < 16; ++x)
      sum[x] = tx[0] * m[x] + tx[1] * m[x + 1] + tx[2] * m[x + 2] + tx[3] * m[x + 3];
    for (int x = 0; x < 16; ++x) dst[y * dstStride + x] = Clip255((sum[x] + 63) >> 7);
  }
}

}  // namespace nqmvr::h264v
