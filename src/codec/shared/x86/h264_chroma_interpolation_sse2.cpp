// SSE2 form of the H.264 bilinear chroma interpolation of blocks eight
// samples wide, store and average, equal to the portable form byte for byte.
#include <emmintrin.h>

#include "codec/shared/h264_interpolation.h"
#include "codec/shared/x86/h264_sse2_helpers.h"

namespace nqmvr::h264k {
namespace {

using namespace sse2;

// Eight samples widened to 16-bit lanes.
inline __m128i Widen8(const uint8_t* p) { return _mm_unpacklo_epi8(Load8(p), _mm_setzero_si128()); }

// The predicted rows of an 8 x rows block (rows 8 or 4) into out[0..rows).
inline void Predict8(__m128i* out, const uint8_t* a, intptr_t stride, int dx, int dy, int rows) {
  // The weighted sum (8 - dx)(8 - dy) A + dx (8 - dy) B + (8 - dx) dy C + dx dy D
  // formed as (8 - dy) h(row) + dy h(row + 1), h = (8 - dx) left + dx right:
  // the same integer, each row's h formed once. h reaches 8 x 255 and the sum
  // 64 x 255 + 32: both fit 16-bit lanes.
  __m128i h[9];
  if (dx == 0) {
    for (int y = 0; y <= rows; ++y) h[y] = _mm_slli_epi16(Widen8(a + y * stride), 3);
  } else {
    const __m128i wl = _mm_set1_epi16(int16_t(8 - dx)), wr = _mm_set1_epi16(int16_t(dx));
    for (int y = 0; y <= rows; ++y) {
      const uint8_t* r = a + y * stride;
      h[y] = _mm_add_epi16(_mm_mullo_epi16(Widen8(r), wl), _mm_mullo_epi16(Widen8(r + 1), wr));
    }
  }
  const __m128i round = _mm_set1_epi16(32);
  if (dy == 0) {
    for (int y = 0; y < rows; ++y) {
      const __m128i sum = _mm_srli_epi16(_mm_add_epi16(_mm_slli_epi16(h[y], 3), round), 6);
      out[y] = _mm_packus_epi16(sum, sum);
    }
    return;
  }
  const __m128i wt = _mm_set1_epi16(int16_t(8 - dy)), wb = _mm_set1_epi16(int16_t(dy));
  for (int y = 0; y < rows; ++y) {
    __m128i sum = _mm_add_epi16(_mm_mullo_epi16(h[y], wt), _mm_mullo_epi16(h[y + 1], wb));
    sum = _mm_srli_epi16(_mm_add_epi16(sum, round), 6);
    out[y] = _mm_packus_epi16(sum, sum);
  }
}

}  // namespace

// A whole-sample vector predicts the samples themselves ((64 A + 32) >> 6).
NQMVR_SSE2_ENTRY void chroma_put8_sse2(uint8_t* dst, int32_t dstStride, const uint8_t* src,
                                       int32_t srcStride, int dx, int dy, int rows) {
  if ((dx | dy) == 0) {
    for (int y = 0; y < rows; ++y) Store8(dst + y * dstStride, Load8(src + y * srcStride));
    return;
  }
  __m128i p[8];
  Predict8(p, src, srcStride, dx, dy, rows);
  for (int y = 0; y < rows; ++y) Store8(dst + y * dstStride, p[y]);
}

NQMVR_SSE2_ENTRY void chroma_avg8_sse2(uint8_t* dst, int32_t dstStride, const uint8_t* src,
                                       int32_t srcStride, int dx, int dy, int rows) {
  if ((dx | dy) == 0) {
    for (int y = 0; y < rows; ++y) {
      uint8_t* d = dst + y * dstStride;
      Store8(d, _mm_avg_epu8(Load8(d), Load8(src + y * srcStride)));
    }
    return;
  }
  __m128i p[8];
  Predict8(p, src, srcStride, dx, dy, rows);
  for (int y = 0; y < rows; ++y) {
    uint8_t* d = dst + y * dstStride;
    Store8(d, _mm_avg_epu8(Load8(d), p[y]));
  }
}

}  // namespace nqmvr::h264k
