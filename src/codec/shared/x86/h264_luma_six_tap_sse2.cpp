// SSE2 forms of the H.264 six-tap luma interpolation of blocks of 16x16,
// 16x8, 8x16 and 8x8 samples, store and average. Each gives exactly the portable form's result: the sums that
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

// A pass writes W x H samples into rows of 16 bytes (W 16 or 8, H 16 or 8);
// each reads only the samples the portable form reads. A row of W samples:
// sixteen from two halves of eight lanes, or eight from the first half.
template <int W>
inline void StoreRow(uint8_t* out, __m128i lo, __m128i hi) {
  if constexpr (W == 16)
    Store16(out, RoundHalf(lo, hi));
  else
    Store8(out, RoundHalf(lo, lo));
}

// The vertical half-sample pass: each of the H + 5 source rows widened once.
template <int W, int H>
void VerticalPass(uint8_t* out, const uint8_t* src, intptr_t stride) {
  __m128i lo[H + 5], hi[H + 5];
  for (int y = 0; y < H + 5; ++y) {
    const uint8_t* r = src + (y - 2) * stride;
    lo[y] = Widen8(r);
    hi[y] = W == 16 ? Widen8(r + 8) : lo[y];
  }
  for (int y = 0; y < H; ++y) StoreRow<W>(out + 16 * y, SixTapRows(lo + y), SixTapRows(hi + y));
}

template <int W, int H>
void HalfPass(uint8_t* out, const uint8_t* src, intptr_t stride) {
  for (int y = 0; y < H; ++y) {
    const uint8_t* s = src + y * stride;
    const __m128i lo = SixTap8(s, 1);
    StoreRow<W>(out + 16 * y, lo, W == 16 ? SixTap8(s + 8, 1) : lo);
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

template <int W, int H>
void CentrePass(uint8_t* out, const uint8_t* src, intptr_t stride) {
  __m128i mid[H + 5][2];  // rows -2 .. H + 2, columns 0..7 and 8..15
  for (int y = 0; y < H + 5; ++y) {
    const uint8_t* s = src + (y - 2) * stride;
    mid[y][0] = SixTap8(s, 1);
    if constexpr (W == 16) mid[y][1] = SixTap8(s + 8, 1);
  }
  for (int y = 0; y < H; ++y) {
    __m128i left[6], right[6];
    for (int k = 0; k < 6; ++k) {
      left[k] = mid[y + k][0];
      if constexpr (W == 16) right[k] = mid[y + k][1];
    }
    const __m128i l = CentreRound(left);
    if constexpr (W == 16)
      Store16(out + 16 * y, _mm_packus_epi16(l, CentreRound(right)));
    else
      Store8(out + 16 * y, _mm_packus_epi16(l, l));
  }
}

template <int W, int H>
void RunPass(uint8_t* out, const uint8_t* src, intptr_t stride, const SixTapPass& pass) {
  const uint8_t* p = src + pass.dy * stride + pass.dx;
  switch (pass.kind) {
    case SixTapPassKind::kInteger:
      for (int y = 0; y < H; ++y) std::memcpy(out + 16 * y, p + y * stride, W);
      break;
    case SixTapPassKind::kHorizontal:
      HalfPass<W, H>(out, p, stride);
      break;
    case SixTapPassKind::kVertical:
      VerticalPass<W, H>(out, p, stride);
      break;
    case SixTapPassKind::kCentre:
      CentrePass<W, H>(out, p, stride);
      break;
  }
}

// The prediction of a W x H block into rows of 16 bytes: the rounded average
// of the one or two passes the position names.
template <int W, int H>
void Predict(uint8_t* out, const uint8_t* ref, int32_t mvx, int32_t mvy, int32_t refStride) {
  const uint8_t* src = ref + (mvy >> 2) * refStride + (mvx >> 2);
  const SixTapCase& c = kSixTapCases[mvy & 3][mvx & 3];
  RunPass<W, H>(out, src, refStride, c.first);
  if (c.second.dx < 0) return;
  alignas(16) uint8_t second[16 * H];
  RunPass<W, H>(second, src, refStride, c.second);
  for (int y = 0; y < H; ++y) {
    uint8_t* o = out + 16 * y;
    if constexpr (W == 16)
      Store16(o, _mm_avg_epu8(Load16(o), Load16(second + 16 * y)));
    else
      Store8(o, _mm_avg_epu8(Load8(o), Load8(second + 16 * y)));
  }
}

// Store (Avg false) or average into dst (Avg true).
// A whole-sample vector takes (or averages in) the samples straight from
// the reference.
template <int W, int H, bool Avg>
void LumaMc(uint8_t* dst, const uint8_t* ref, int32_t mvx, int32_t mvy, int32_t refStride,
            int32_t dstStride) {
  alignas(16) uint8_t pred[16 * H];
  const uint8_t* p = pred;
  intptr_t stride = 16;
  if (((mvx | mvy) & 3) == 0) {
    p = ref + (mvy >> 2) * refStride + (mvx >> 2);
    stride = refStride;
  } else {
    Predict<W, H>(pred, ref, mvx, mvy, refStride);
  }
  for (int y = 0; y < H; ++y) {
    uint8_t* d = dst + y * dstStride;
    if constexpr (W == 16) {
      const __m128i v = Load16(p + y * stride);
      Store16(d, Avg ? _mm_avg_epu8(Load16(d), v) : v);
    } else {
      const __m128i v = Load8(p + y * stride);
      Store8(d, Avg ? _mm_avg_epu8(Load8(d), v) : v);
    }
  }
}

}  // namespace

#define H264K_LUMA_SSE2_FORMS(kind, W, H, Avg)                                              \
  NQMVR_SSE2_ENTRY void luma_##kind##W##x##H##_sse2(uint8_t* dst, const uint8_t* ref,      \
                                                      int32_t mvx, int32_t mvy,              \
                                                      int32_t refStride, int32_t dstStride) { \
    LumaMc<W, H, Avg>(dst, ref, mvx, mvy, refStride, dstStride);                            \
  }
H264K_LUMA_SSE2_FORMS(put, 16, 16, false)
H264K_LUMA_SSE2_FORMS(avg, 16, 16, true)
H264K_LUMA_SSE2_FORMS(put, 16, 8, false)
H264K_LUMA_SSE2_FORMS(avg, 16, 8, true)
H264K_LUMA_SSE2_FORMS(put, 8, 16, false)
H264K_LUMA_SSE2_FORMS(avg, 8, 16, true)
H264K_LUMA_SSE2_FORMS(put, 8, 8, false)
H264K_LUMA_SSE2_FORMS(avg, 8, 8, true)
#undef H264K_LUMA_SSE2_FORMS

}  // namespace nqmvr::h264k
