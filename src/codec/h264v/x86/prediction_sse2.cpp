// SSE2 forms of decoder B's prediction routines: averages and chroma
// prediction, each giving exactly the portable form's result; the six-tap
// luma filter is the shared kernels' SSE2 form.
#include <emmintrin.h>

#include "codec/h264v/routine_slots.h"
#include "codec/shared/h264_interpolation.h"
#include "codec/shared/x86/h264_sse2_helpers.h"

namespace nqmvr::h264v {
namespace {

using namespace h264k::sse2;

// Eight samples widened to 16-bit lanes.
inline __m128i Widen8(const uint8_t* p) { return _mm_unpacklo_epi8(Load8(p), _mm_setzero_si128()); }

}  // namespace

H264K_SSE2_ENTRY void H264_average16x16_sse2(uint8_t* dst, const uint8_t* a, const uint8_t* b,
                                             int32_t dstStride) {
  for (int y = 0; y < 16; ++y)
    Store16(dst + y * dstStride, _mm_avg_epu8(Load16(a + 16 * y), Load16(b + 16 * y)));
}

H264K_SSE2_ENTRY void H264_average8x8_sse2(uint8_t* dst, const uint8_t* a, const uint8_t* b,
                                           int32_t dstStride) {
  for (int y = 0; y < 8; ++y)
    Store8(dst + y * dstStride, _mm_avg_epu8(Load8(a + 8 * y), Load8(b + 8 * y)));
}

H264K_SSE2_ENTRY void H264_chromaPred8x8_sse2(int32_t bx, int32_t by, int32_t chromaWidth,
                                              int32_t dstStride, uint8_t* dst, MotionVector mv,
                                              const uint8_t* refPlane) {
  const intptr_t stride = chromaWidth + 32;
  const int32_t u = 8 * bx + 128 + mv.x;
  const int32_t w = 8 * by + 128 + mv.y;
  const uint8_t* a = refPlane + (u >> 3) + (w >> 3) * stride;
  const int32_t dx = u & 7, dy = w & 7;
  // The weighted sum (8 - dx)(8 - dy) A + dx (8 - dy) B + (8 - dx) dy C + dx dy D
  // formed as (8 - dy) h(row) + dy h(row + 1), h = (8 - dx) left + dx right:
  // the same integer, each row's h formed once. h reaches 8 x 255 and the sum
  // 64 x 255 + 32: both fit 16-bit lanes.
  __m128i h[9];
  if (dx == 0) {
    for (int y = 0; y < 9; ++y) h[y] = _mm_slli_epi16(Widen8(a + y * stride), 3);
  } else {
    const __m128i wl = _mm_set1_epi16(int16_t(8 - dx)), wr = _mm_set1_epi16(int16_t(dx));
    for (int y = 0; y < 9; ++y) {
      const uint8_t* r = a + y * stride;
      h[y] = _mm_add_epi16(_mm_mullo_epi16(Widen8(r), wl), _mm_mullo_epi16(Widen8(r + 1), wr));
    }
  }
  const __m128i round = _mm_set1_epi16(32);
  if (dy == 0) {
    for (int y = 0; y < 8; ++y) {
      const __m128i sum = _mm_srli_epi16(_mm_add_epi16(_mm_slli_epi16(h[y], 3), round), 6);
      Store8(dst + y * dstStride, _mm_packus_epi16(sum, sum));
    }
    return;
  }
  const __m128i wt = _mm_set1_epi16(int16_t(8 - dy)), wb = _mm_set1_epi16(int16_t(dy));
  for (int y = 0; y < 8; ++y) {
    __m128i sum = _mm_add_epi16(_mm_mullo_epi16(h[y], wt), _mm_mullo_epi16(h[y + 1], wb));
    sum = _mm_srli_epi16(_mm_add_epi16(sum, round), 6);
    Store8(dst + y * dstStride, _mm_packus_epi16(sum, sum));
  }
}

void H264_lumaSixTap16x16_sse2(uint8_t* dst, const uint8_t* ref, MotionVector mv,
                               int32_t refStride, int32_t dstStride) {
  h264k::luma_put16x16_sse2(dst, ref, mv.x, mv.y, refStride, dstStride);
}

}  // namespace nqmvr::h264v
