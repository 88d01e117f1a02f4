// SSE2 forms of the block predictions, one loop per interpolation. The
// one-direction averages (a + b + 1 - r) >> 1 are byte averages (pavgb
// rounds up; with rounding 1 the odd sums give their carry back, a ^ b
// holding the parity); the two-direction average (a + b + c + d + 2 - r)
// >> 2 is formed in 16-bit lanes from the pair sums of each row, each row's
// sums serving the row above and the row below. Every result lies in 0..255,
// so each form equals its portable form bit for bit. The averaging forms
// blend the prediction into the destination with (Q + P + 1) >> 1 (pavgb).
#include <emmintrin.h>

#include <cstring>

#include "codec/mpeg4/routine_slots.h"
#include "codec/shared/x86/sse2_block.h"

namespace nqmvr::mpeg4 {

namespace {

inline __m128i Load8(const uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
inline void Store8(uint8_t* p, __m128i v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v); }
inline __m128i Load16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store16(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// (a + b + 1 - r) >> 1 per byte; odd holds bytes of r (0 or 1).
inline __m128i Average2(__m128i a, __m128i b, __m128i odd) {
  return _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), odd));
}

// Width 8 or 16: the row loads, stores and blends of one block width.
template <int W>
struct Rows {
  static __m128i Load(const uint8_t* p) { return W == 8 ? Load8(p) : Load16(p); }
  template <bool Avg>
  static void Put(uint8_t* d, __m128i v) {
    if (Avg) v = _mm_avg_epu8(v, Load(d));
    if (W == 8)
      Store8(d, v);
    else
      Store16(d, v);
  }
};

// Pair sums src[j] + src[j + 1] of one row in 16-bit lanes: lo holds
// samples 0-7, hi samples 8-15 (width 16 only).
template <int W>
inline void PairSums(const uint8_t* src, __m128i* lo, __m128i* hi) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i a = Rows<W>::Load(src), b = Rows<W>::Load(src + 1);
  *lo = _mm_add_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero));
  if (W == 16) *hi = _mm_add_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero));
}

template <int W, bool Avg>
void Interp(uint8_t* dst, const uint8_t* src, int32_t stride, int32_t kind, int32_t r) {
  using R = Rows<W>;
  const __m128i odd = _mm_set1_epi8(char(r));
  switch (kind) {
    case 0:
      for (int i = 0; i < W; ++i, dst += stride, src += stride) R::template Put<Avg>(dst, R::Load(src));
      return;
    case 1: {  // vertical
      __m128i above = R::Load(src);
      for (int i = 0; i < W; ++i, dst += stride) {
        src += stride;
        const __m128i below = R::Load(src);
        R::template Put<Avg>(dst, Average2(above, below, odd));
        above = below;
      }
      return;
    }
    case 2:  // horizontal
      for (int i = 0; i < W; ++i, dst += stride, src += stride)
        R::template Put<Avg>(dst, Average2(R::Load(src), R::Load(src + 1), odd));
      return;
    default: {  // both
      const __m128i round = _mm_set1_epi16(int16_t(2 - r));
      __m128i lo0, hi0 = _mm_setzero_si128();
      PairSums<W>(src, &lo0, &hi0);
      for (int i = 0; i < W; ++i, dst += stride) {
        src += stride;
        __m128i lo1, hi1 = _mm_setzero_si128();
        PairSums<W>(src, &lo1, &hi1);
        const __m128i lo = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(lo0, lo1), round), 2);
        const __m128i hi =
            W == 16 ? _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(hi0, hi1), round), 2) : lo;
        R::template Put<Avg>(dst, _mm_packus_epi16(lo, hi));
        lo0 = lo1, hi0 = hi1;
      }
      return;
    }
  }
}

template <int W, bool Avg>
inline void Hpel(uint8_t* dst, const uint8_t* ref, int32_t x, int32_t y, int32_t mvx, int32_t mvy,
                 int32_t stride, int32_t rounding) {
  uint8_t* d = dst + y * stride + x;
  const uint8_t* s = ref + (y + (mvy >> 1)) * stride + x + (mvx >> 1);
  Interp<W, Avg>(d, s, stride, 2 * (mvx & 1) + (mvy & 1), rounding);
}

}  // namespace

NQMVR_SSE2_ENTRY
void mpeg4_avg_8x8_sse2(uint8_t* dst, const uint8_t* src, int32_t stride, int32_t) {
  for (int i = 0; i < 8; ++i, dst += stride, src += stride) Rows<8>::Put<true>(dst, Load8(src));
}

NQMVR_SSE2_ENTRY
void mpeg4_hpel_8x8_sse2(uint8_t* dst, const uint8_t* ref, int32_t x, int32_t y, int32_t mvx,
                         int32_t mvy, int32_t stride, int32_t rounding) {
  Hpel<8, false>(dst, ref, x, y, mvx, mvy, stride, rounding);
}

NQMVR_SSE2_ENTRY
void mpeg4_hpel_avg_8x8_sse2(uint8_t* dst, const uint8_t* ref, int32_t x, int32_t y, int32_t mvx,
                             int32_t mvy, int32_t stride, int32_t rounding) {
  Hpel<8, true>(dst, ref, x, y, mvx, mvy, stride, rounding);
}

NQMVR_SSE2_ENTRY
void mpeg4_hpel_16x16_sse2(uint8_t* dst, const uint8_t* ref, int32_t x, int32_t y, int32_t mvx,
                           int32_t mvy, int32_t stride, int32_t rounding) {
  Hpel<16, false>(dst, ref, x, y, mvx, mvy, stride, rounding);
}

NQMVR_SSE2_ENTRY
void mpeg4_hpel_avg_16x16_sse2(uint8_t* dst, const uint8_t* ref, int32_t x, int32_t y,
                               int32_t mvx, int32_t mvy, int32_t stride, int32_t rounding) {
  Hpel<16, true>(dst, ref, x, y, mvx, mvy, stride, rounding);
}

}  // namespace nqmvr::mpeg4
