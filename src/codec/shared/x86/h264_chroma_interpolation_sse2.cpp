// SSE2 forms of the H.264 bilinear chroma interpolation of blocks eight and
// four samples wide, store and average, equal to the portable form byte for
// byte.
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

// The predicted rows of a 4 x rows block (rows 8 or 4), two rows to a
// vector: out[k] holds rows 2k and 2k + 1 in its low eight bytes. The same
// sums as Predict8, four lanes a row.
inline void Predict4(__m128i* out, const uint8_t* a, intptr_t stride, int dx, int dy, int rows) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i wl = _mm_set1_epi16(int16_t(8 - dx)), wr = _mm_set1_epi16(int16_t(dx));
  __m128i h[9];  // low four lanes
  for (int y = 0; y <= rows; ++y) {
    const uint8_t* r = a + y * stride;
    h[y] = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(Load4(r), zero), wl),
                         _mm_mullo_epi16(_mm_unpacklo_epi8(Load4(r + 1), zero), wr));
  }
  const __m128i wt = _mm_set1_epi16(int16_t(8 - dy)), wb = _mm_set1_epi16(int16_t(dy));
  const __m128i round = _mm_set1_epi16(32);
  for (int k = 0; 2 * k < rows; ++k) {
    const __m128i top = _mm_unpacklo_epi64(h[2 * k], h[2 * k + 1]);
    const __m128i bottom = _mm_unpacklo_epi64(h[2 * k + 1], h[2 * k + 2]);
    __m128i sum = _mm_add_epi16(_mm_mullo_epi16(top, wt), _mm_mullo_epi16(bottom, wb));
    sum = _mm_srli_epi16(_mm_add_epi16(sum, round), 6);
    out[k] = _mm_packus_epi16(sum, sum);
  }
}

// A whole-sample vector predicts the samples themselves ((64 A + 32) >> 6):
// W x rows of them stored, or averaged into dst.
template <int W, bool Avg>
void WholeSamples(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride,
                  int rows) {
  for (int y = 0; y < rows; ++y) {
    uint8_t* d = dst + y * dstStride;
    const uint8_t* s = src + y * srcStride;
    if constexpr (W == 8)
      Store8(d, Avg ? _mm_avg_epu8(Load8(d), Load8(s)) : Load8(s));
    else
      Store4(d, Avg ? _mm_avg_epu8(Load4(d), Load4(s)) : Load4(s));
  }
}

}  // namespace

NQMVR_SSE2_ENTRY void chroma_put4_sse2(uint8_t* dst, int32_t dstStride, const uint8_t* src,
                                       int32_t srcStride, int dx, int dy, int rows) {
  if ((dx | dy) == 0) return WholeSamples<4, false>(dst, dstStride, src, srcStride, rows);
  __m128i p[4];
  Predict4(p, src, srcStride, dx, dy, rows);
  for (int k = 0; 2 * k < rows; ++k) {
    Store4(dst + 2 * k * dstStride, p[k]);
    Store4(dst + (2 * k + 1) * dstStride, _mm_srli_si128(p[k], 4));
  }
}

NQMVR_SSE2_ENTRY void chroma_avg4_sse2(uint8_t* dst, int32_t dstStride, const uint8_t* src,
                                       int32_t srcStride, int dx, int dy, int rows) {
  if ((dx | dy) == 0) return WholeSamples<4, true>(dst, dstStride, src, srcStride, rows);
  __m128i p[4];
  Predict4(p, src, srcStride, dx, dy, rows);
  for (int k = 0; 2 * k < rows; ++k) {
    uint8_t* d0 = dst + 2 * k * dstStride;
    uint8_t* d1 = d0 + dstStride;
    const __m128i v = _mm_avg_epu8(_mm_unpacklo_epi32(Load4(d0), Load4(d1)), p[k]);
    Store4(d0, v);
    Store4(d1, _mm_srli_si128(v, 4));
  }
}

NQMVR_SSE2_ENTRY void chroma_put8_sse2(uint8_t* dst, int32_t dstStride, const uint8_t* src,
                                       int32_t srcStride, int dx, int dy, int rows) {
  if ((dx | dy) == 0) return WholeSamples<8, false>(dst, dstStride, src, srcStride, rows);
  __m128i p[8];
  Predict8(p, src, srcStride, dx, dy, rows);
  for (int y = 0; y < rows; ++y) Store8(dst + y * dstStride, p[y]);
}

NQMVR_SSE2_ENTRY void chroma_avg8_sse2(uint8_t* dst, int32_t dstStride, const uint8_t* src,
                                       int32_t srcStride, int dx, int dy, int rows) {
  if ((dx | dy) == 0) return WholeSamples<8, true>(dst, dstStride, src, srcStride, rows);
  __m128i p[8];
  Predict8(p, src, srcStride, dx, dy, rows);
  for (int y = 0; y < rows; ++y) {
    uint8_t* d = dst + y * dstStride;
    Store8(d, _mm_avg_epu8(Load8(d), p[y]));
  }
}

}  // namespace nqmvr::h264k
