// SSE2 form of the H.264 six-tap luma interpolation of a 16x16 block, store
// and average. Each gives exactly the portable form's result: the sums that
// can leave 16 bits (the six-tap centre's second pass) are formed in 32-bit
// lanes.
#include <emmintrin.h>

#include <cstring>

#include "codec/shared/h264_interpolation.h"
#include "codec/shared/h264_six_tap_cases.h"
#include "codec/shared/x86/h264_sse2_helpers.h"

namespace nqmvr::h264k {
namespace {

using namespace sse2;

// Eight samples widened to 16-bit lanes.
inline __m128i Widen8(const uint8_t* p) { return _mm_unpacklo_epi8(Load8(p), _mm_setzero_si128()); }

// ---- six-tap ----

// The six-tap sum of eight positions, taps at p - 2 step .. p + 3 step, in
// 16-bit lanes (every such sum of samples lies in -2550 .. 10710).
inline __m128i SixTap8(const uint8_t* p, intptr_t step) {
  const __m128i a = _mm_add_epi16(Widen8(p - 2 * step), Widen8(p + 3 * step));
  const __m128i b = _mm_add_epi16(Widen8(p - step), Widen8(p + 2 * step));
  const __m128i c = _mm_add_epi16(Widen8(p), Widen8(p + step));
  const __m128i c20 = _mm_slli_epi16(_mm_add_epi16(_mm_slli_epi16(c, 2), c), 2);  // 20 c
  const __m128i b5 = _mm_add_epi16(_mm_slli_epi16(b, 2), b);                      // 5 b
  return _mm_add_epi16(_mm_sub_epi16(a, b5), c20);
}

// (sum + 16) >> 5, clipped, for sixteen positions.
inline __m128i RoundHalf(__m128i lo, __m128i hi) {
  const __m128i r = _mm_set1_epi16(16);
  return _mm_packus_epi16(_mm_srai_epi16(_mm_add_epi16(lo, r), 5),
                          _mm_srai_epi16(_mm_add_epi16(hi, r), 5));
}

// The six-tap sum over six widened rows r[0..5] (as SixTap8 forms it).
inline __m128i SixTapRows(const __m128i* r) {
  const __m128i a = _mm_add_epi16(r[0], r[5]);
  const __m128i b = _mm_add_epi16(r[1], r[4]);
  const __m128i c = _mm_add_epi16(r[2], r[3]);
  const __m128i c20 = _mm_slli_epi16(_mm_add_epi16(_mm_slli_epi16(c, 2), c), 2);  // 20 c
  const __m128i b5 = _mm_add_epi16(_mm_slli_epi16(b, 2), b);                      // 5 b
  return _mm_add_epi16(_mm_sub_epi16(a, b5), c20);
}

// The vertical half-sample pass: each of the 21 source rows widened once.
void VerticalPass(uint8_t* out, const uint8_t* src, intptr_t stride) {
  __m128i lo[21], hi[21];
  for (int y = 0; y < 21; ++y) {
    const uint8_t* r = src + (y - 2) * stride;
    lo[y] = Widen8(r);
    hi[y] = Widen8(r + 8);
  }
  for (int y = 0; y < 16; ++y)
    Store16(out + 16 * y, RoundHalf(SixTapRows(lo + y), SixTapRows(hi + y)));
}

void HalfPass(uint8_t* out, const uint8_t* src, intptr_t stride, intptr_t step) {
  for (int y = 0; y < 16; ++y) {
    const uint8_t* s = src + y * stride;
    Store16(out + 16 * y, RoundHalf(SixTap8(s, step), SixTap8(s + 8, step)));
  }
}

// Six-tap over six rows of 16-bit intermediates, for eight lanes, in 32 bits:
// pairs (m0, m1), (m2, m3), (m4, m5) against (1, -5), (20, 20), (-5, 1).
inline __m128i CentreRound(const __m128i* m) {
  const __m128i t01 = _mm_set_epi16(-5, 1, -5, 1, -5, 1, -5, 1);
  const __m128i t23 = _mm_set1_epi16(20);
  const __m128i t45 = _mm_set_epi16(1, -5, 1, -5, 1, -5, 1, -5);
  __m128i lo = _mm_madd_epi16(_mm_unpacklo_epi16(m[0], m[1]), t01);
  __m128i hi = _mm_madd_epi16(_mm_unpackhi_epi16(m[0], m[1]), t01);
  lo = _mm_add_epi32(lo, _mm_madd_epi16(_mm_unpacklo_epi16(m[2], m[3]), t23));
  hi = _mm_add_epi32(hi, _mm_madd_epi16(_mm_unpackhi_epi16(m[2], m[3]), t23));
  lo = _mm_add_epi32(lo, _mm_madd_epi16(_mm_unpacklo_epi16(m[4], m[5]), t45));
  hi = _mm_add_epi32(hi, _mm_madd_epi16(_mm_unpackhi_epi16(m[4], m[5]), t45));
  const __m128i r = _mm_set1_epi32(512);
  lo = _mm_srai_epi32(_mm_add_epi32(lo, r), 10);
  hi = _mm_srai_epi32(_mm_add_epi32(hi, r), 10);
  return _mm_packs_epi32(lo, hi);  // eight 16-bit values, then clipped by the caller
}

void CentrePass(uint8_t* out, const uint8_t* src, intptr_t stride) {
  __m128i mid[21][2];  // rows -2 .. 18, columns 0..7 and 8..15
  for (int y = 0; y < 21; ++y) {
    const uint8_t* s = src + (y - 2) * stride;
    mid[y][0] = SixTap8(s, 1);
    mid[y][1] = SixTap8(s + 8, 1);
  }
  for (int y = 0; y < 16; ++y) {
    __m128i left[6], right[6];
    for (int k = 0; k < 6; ++k) {
      left[k] = mid[y + k][0];
      right[k] = mid[y + k][1];
    }
    Store16(out + 16 * y, _mm_packus_epi16(CentreRound(left), CentreRound(right)));
  }
}

void RunPass(uint8_t* out, const uint8_t* src, intptr_t stride, SixTapPassKind kind, int dx,
             int dy) {
  const uint8_t* p = src + dy * stride + dx;
  switch (kind) {
    case SixTapPassKind::kInteger:
      for (int y = 0; y < 16; ++y) Store16(out + 16 * y, Load16(p + y * stride));
      break;
    case SixTapPassKind::kHorizontal:
      HalfPass(out, p, stride, 1);
      break;
    case SixTapPassKind::kVertical:
      VerticalPass(out, p, stride);
      break;
    case SixTapPassKind::kCentre:
      CentrePass(out, p, stride);
      break;
  }
}

// Rounded-up average of two blocks of 16-byte rows.
void Average16x16(uint8_t* dst, const uint8_t* a, const uint8_t* b, int32_t dstStride) {
  for (int y = 0; y < 16; ++y)
    Store16(dst + y * dstStride, _mm_avg_epu8(Load16(a + 16 * y), Load16(b + 16 * y)));
}

}  // namespace

H264K_SSE2_ENTRY void luma_put16x16_sse2(uint8_t* dst, const uint8_t* ref, int32_t mvx,
                                         int32_t mvy, int32_t refStride, int32_t dstStride) {
  PredictSixTap<RunPass>(dst, ref, mvx, mvy, refStride, dstStride, Average16x16);
}

H264K_SSE2_ENTRY void luma_avg16x16_sse2(uint8_t* dst, const uint8_t* ref, int32_t mvx,
                                         int32_t mvy, int32_t refStride, int32_t dstStride) {
  alignas(16) uint8_t pred[256];
  PredictSixTap<RunPass>(pred, ref, mvx, mvy, refStride, 16, Average16x16);
  for (int y = 0; y < 16; ++y) {
    uint8_t* d = dst + y * dstStride;
    Store16(d, _mm_avg_epu8(Load16(d), Load16(pred + 16 * y)));
  }
}

}  // namespace nqmvr::h264k
