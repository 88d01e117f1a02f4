// SSE2 forms of the block predictions: eight (16x16: sixteen) samples a
// row widened to 16 bits, the rounding constants of the portable forms, results packed with
// unsigned saturation (every result lies in 0..255 already), so each form
// equals its portable form bit for bit.
#include <emmintrin.h>

#include <cstring>

#include "codec/mpeg4/routine_slots.h"
#include "codec/shared/x86/sse2_block.h"

namespace nqmvr::mpeg4 {

namespace {

inline __m128i Load8(const uint8_t* p) {
  return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128());
}

inline __m128i Pack8(__m128i v) { return _mm_packus_epi16(v, v); }

inline void Store8(uint8_t* p, __m128i v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v); }

template <bool Avg>
inline void Put(uint8_t* d, __m128i prediction16) {
  __m128i p = Pack8(prediction16);
  if (Avg) p = _mm_avg_epu8(p, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(d)));
  Store8(d, p);
}

template <bool Avg>
void Interp8x8(uint8_t* dst, const uint8_t* src, int32_t stride, int32_t kind, int32_t r) {
  const __m128i one = _mm_set1_epi16(int16_t(1 - r)), two = _mm_set1_epi16(int16_t(2 - r));
  for (int i = 0; i < 8; ++i, dst += stride, src += stride) {
    switch (kind) {
      case 0:
        if (Avg) {
          const __m128i s = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src));
          Store8(dst, _mm_avg_epu8(s, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(dst))));
        } else {
          std::memcpy(dst, src, 8);
        }
        break;
      case 1:
        Put<Avg>(dst, _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(Load8(src), Load8(src + stride)), one), 1));
        break;
      case 2:
        Put<Avg>(dst, _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(Load8(src), Load8(src + 1)), one), 1));
        break;
      default: {
        const __m128i top = _mm_add_epi16(Load8(src), Load8(src + 1));
        const __m128i bottom = _mm_add_epi16(Load8(src + stride), Load8(src + stride + 1));
        Put<Avg>(dst, _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(top, bottom), two), 2));
        break;
      }
    }
  }
}

template <bool Avg>
void Hpel8x8(uint8_t* dst, const uint8_t* ref, int32_t x, int32_t y, int32_t mvx, int32_t mvy,
             int32_t stride, int32_t rounding) {
  uint8_t* d = dst + y * stride + x;
  const uint8_t* s = ref + (y + (mvy >> 1)) * stride + x + (mvx >> 1);
  Interp8x8<Avg>(d, s, stride, 2 * (mvx & 1) + (mvy & 1), rounding);
}

}  // namespace

NQMVR_SSE2_ENTRY
void mpeg4_avg_8x8_sse2(uint8_t* dst, const uint8_t* src, int32_t stride, int32_t) {
  for (int i = 0; i < 8; ++i, dst += stride, src += stride) {
    const __m128i s = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src));
    Store8(dst, _mm_avg_epu8(s, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(dst))));
  }
}

NQMVR_SSE2_ENTRY
void mpeg4_hpel_8x8_sse2(uint8_t* dst, const uint8_t* ref, int32_t x, int32_t y, int32_t mvx,
                         int32_t mvy, int32_t stride, int32_t rounding) {
  Hpel8x8<false>(dst, ref, x, y, mvx, mvy, stride, rounding);
}

NQMVR_SSE2_ENTRY
void mpeg4_hpel_avg_8x8_sse2(uint8_t* dst, const uint8_t* ref, int32_t x, int32_t y, int32_t mvx,
                             int32_t mvy, int32_t stride, int32_t rounding) {
  Hpel8x8<true>(dst, ref, x, y, mvx, mvy, stride, rounding);
}

namespace {

inline __m128i Load16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// Two sums of 16 samples as 16-bit halves.
inline void Widen(__m128i v, __m128i* lo, __m128i* hi) {
  *lo = _mm_unpacklo_epi8(v, _mm_setzero_si128());
  *hi = _mm_unpackhi_epi8(v, _mm_setzero_si128());
}

// A 16x16 block, sixteen samples a row.
template <bool Avg>
void Interp16x16(uint8_t* dst, const uint8_t* src, int32_t stride, int32_t kind, int32_t r) {
  const __m128i one = _mm_set1_epi16(int16_t(1 - r)), two = _mm_set1_epi16(int16_t(2 - r));
  for (int i = 0; i < 16; ++i, dst += stride, src += stride) {
    __m128i p;
    if (kind == 0) {
      p = Load16(src);
    } else if (kind == 3) {
      __m128i a0, a1, b0, b1, c0, c1, d0, d1;
      Widen(Load16(src), &a0, &a1);
      Widen(Load16(src + 1), &b0, &b1);
      Widen(Load16(src + stride), &c0, &c1);
      Widen(Load16(src + stride + 1), &d0, &d1);
      const __m128i lo = _mm_srli_epi16(
          _mm_add_epi16(_mm_add_epi16(_mm_add_epi16(a0, b0), _mm_add_epi16(c0, d0)), two), 2);
      const __m128i hi = _mm_srli_epi16(
          _mm_add_epi16(_mm_add_epi16(_mm_add_epi16(a1, b1), _mm_add_epi16(c1, d1)), two), 2);
      p = _mm_packus_epi16(lo, hi);
    } else {
      __m128i a0, a1, b0, b1;
      Widen(Load16(src), &a0, &a1);
      Widen(Load16(kind == 1 ? src + stride : src + 1), &b0, &b1);
      const __m128i lo = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(a0, b0), one), 1);
      const __m128i hi = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(a1, b1), one), 1);
      p = _mm_packus_epi16(lo, hi);
    }
    if (Avg) p = _mm_avg_epu8(p, Load16(dst));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), p);
  }
}

template <bool Avg>
void Hpel16x16(uint8_t* dst, const uint8_t* ref, int32_t x, int32_t y, int32_t mvx, int32_t mvy,
               int32_t stride, int32_t rounding) {
  uint8_t* d = dst + y * stride + x;
  const uint8_t* s = ref + (y + (mvy >> 1)) * stride + x + (mvx >> 1);
  Interp16x16<Avg>(d, s, stride, 2 * (mvx & 1) + (mvy & 1), rounding);
}

}  // namespace

NQMVR_SSE2_ENTRY
void mpeg4_hpel_16x16_sse2(uint8_t* dst, const uint8_t* ref, int32_t x, int32_t y, int32_t mvx,
                           int32_t mvy, int32_t stride, int32_t rounding) {
  Hpel16x16<false>(dst, ref, x, y, mvx, mvy, stride, rounding);
}

NQMVR_SSE2_ENTRY
void mpeg4_hpel_avg_16x16_sse2(uint8_t* dst, const uint8_t* ref, int32_t x, int32_t y,
                               int32_t mvx, int32_t mvy, int32_t stride, int32_t rounding) {
  Hpel16x16<true>(dst, ref, x, y, mvx, mvy, stride, rounding);
}

}  // namespace nqmvr::mpeg4
