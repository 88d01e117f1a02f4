// Field-to-frame rebuild, SSE2 form of the luma line filter: 16 samples per
// step in 16-bit lanes, the rest of each line as the portable form.
#include <emmintrin.h>

#include "adapters/field_rebuild.h"

namespace nqmvr {

void DeinterlaceLine_SSE2(uint8_t* out, const uint8_t* f0, const uint8_t* f1, const uint8_t* gPrev,
                          const uint8_t* g, const uint8_t* gNext, uint32_t n) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i ten = _mm_set1_epi16(10);
  const __m128i five = _mm_set1_epi16(5);
  auto load = [](const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
  // 8 * (f0 + f1) + 10 * g - 5 * (gPrev + gNext), within -2550..6630.
  auto half = [&](__m128i a, __m128i b, __m128i c, __m128i d, __m128i e) {
    __m128i sum = _mm_slli_epi16(_mm_add_epi16(a, b), 3);
    sum = _mm_add_epi16(sum, _mm_mullo_epi16(c, ten));
    sum = _mm_sub_epi16(sum, _mm_mullo_epi16(_mm_add_epi16(d, e), five));
    return _mm_srai_epi16(sum, 4);
  };
  uint32_t x = 0;
  for (; x + 16 <= n; x += 16) {
    const __m128i a = load(f0 + x), b = load(f1 + x), c = load(g + x);
    const __m128i d = load(gPrev + x), e = load(gNext + x);
    const __m128i lo = half(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero),
                            _mm_unpacklo_epi8(c, zero), _mm_unpacklo_epi8(d, zero),
                            _mm_unpacklo_epi8(e, zero));
    const __m128i hi = half(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero),
                            _mm_unpackhi_epi8(c, zero), _mm_unpackhi_epi8(d, zero),
                            _mm_unpackhi_epi8(e, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(lo, hi));
  }
  if (x < n) DeinterlaceLine_C(out + x, f0 + x, f1 + x, gPrev + x, g + x, gNext + x, n - x);
}

void DeinterlaceLuma_SSE2(const uint8_t* firstField, const uint8_t* secondField, uint8_t* dst,
                          uint32_t lineLength, uint32_t h, uint32_t srcStride, uint32_t dstStride) {
  DeinterlaceLumaWith(DeinterlaceLine_SSE2, firstField, secondField, dst, lineLength, h, srcStride,
                      dstStride);
}

}  // namespace nqmvr
