// SSE2 form of the H.263 intra inverse quantisation: eight levels at a time,
// each nonzero level l becoming 2 q l + add (l > 0) or 2 q l - add (l < 0),
// the portable form's 2 q |l| + add with l's sign, in exact 32-bit products;
// then clamped to -2048..2047 (saturating to 16 bits first changes nothing).
// The DC is scaled as in the portable form. A quantiser outside 0..32767
// (beyond a 16-bit factor) takes the portable form.
#include <emmintrin.h>

#include "codec/mpeg4/routine_slots.h"
#include "codec/shared/x86/sse2_block.h"

namespace nqmvr::mpeg4 {

namespace {

inline int16_t ClampDc(int32_t v) { return int16_t(v < -2048 ? -2048 : (v > 2047 ? 2047 : v)); }

}  // namespace

NQMVR_SSE2_ENTRY void mpeg4_dequant_intra_h263_sse2(int16_t* blocks, int32_t q, int32_t lumaDcScale,
                                                    int32_t chromaDcScale, const int16_t* matrices) {
  if (q < 0 || q > 32767) {
    mpeg4_dequant_intra_h263_c(blocks, q, lumaDcScale, chromaDcScale, matrices);
    return;
  }
  const int32_t add = (q & 1) ? q : q - 1;
  const __m128i zero = _mm_setzero_si128(), factor = _mm_set1_epi16(int16_t(q));
  const __m128i addV = _mm_set1_epi32(add);
  const __m128i minV = _mm_set1_epi16(-2048), maxV = _mm_set1_epi16(2047);
  for (int32_t b = 0; b < 6; ++b) {
    int16_t* block = blocks + 64 * b;
    const int16_t dc = ClampDc(block[0] * (b < 4 ? lumaDcScale : chromaDcScale));
    for (int i = 0; i < 64; i += 8) {
      __m128i* p = reinterpret_cast<__m128i*>(block + i);
      const __m128i l = _mm_loadu_si128(p);
      const __m128i lo16 = _mm_mullo_epi16(l, factor), hi16 = _mm_mulhi_epi16(l, factor);
      // Sign of each level widened to 32 bits: +add, -add or 0.
      const __m128i pos = _mm_cmpgt_epi16(l, zero), neg = _mm_cmpgt_epi16(zero, l);
      const __m128i posLo = _mm_unpacklo_epi16(pos, pos), posHi = _mm_unpackhi_epi16(pos, pos);
      const __m128i negLo = _mm_unpacklo_epi16(neg, neg), negHi = _mm_unpackhi_epi16(neg, neg);
      __m128i vLo = _mm_slli_epi32(_mm_unpacklo_epi16(lo16, hi16), 1);
      __m128i vHi = _mm_slli_epi32(_mm_unpackhi_epi16(lo16, hi16), 1);
      vLo = _mm_sub_epi32(_mm_add_epi32(vLo, _mm_and_si128(posLo, addV)), _mm_and_si128(negLo, addV));
      vHi = _mm_sub_epi32(_mm_add_epi32(vHi, _mm_and_si128(posHi, addV)), _mm_and_si128(negHi, addV));
      const __m128i v = _mm_packs_epi32(vLo, vHi);
      _mm_storeu_si128(p, _mm_max_epi16(_mm_min_epi16(v, maxV), minV));
    }
    block[0] = dc;
  }
}

}  // namespace nqmvr::mpeg4
