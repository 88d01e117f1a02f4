// The three 16x16 luma prediction filters (portable forms): half-sample
// bilinear, the H.264 six-tap quarter-sample filter (the kernel shared with
// the constrained decoder), and the four-tap quarter-sample filter. Each
// takes the co-located reference position and adds the vector's integer
// part itself.
#include <cstring>

#include "codec/h264v/routine_slots.h"
#include "codec/shared/sample_math.h"
#include "codec/shared/h264_interpolation.h"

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
  h264k::luma_put_c(dst, dstStride, ref + (mv.y >> 2) * refStride + (mv.x >> 2), refStride,
                    mv.x & 3, mv.y & 3, 16, 16);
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
