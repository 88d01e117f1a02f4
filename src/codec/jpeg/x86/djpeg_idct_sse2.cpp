// SSE2 form of the dequantising accurate integer inverse DCT and its output
// stage, on eight 16-bit lanes per vector.
//
// The portable form's samples depend on its column values (pass 1) and on
// its coefficient products only modulo 2^16: every product it forms takes
// the low 16 bits of its operand, a value shifted left by 13 is looked at
// only in bits that its low 16 bits fill, and a sample is bits 18 to 27 of a
// row sum (a column value bits 11 to 26 of a column sum). So the lanes hold
// those low 16 bits (pmullw for the dequantisation, paddw for the operand
// sums), pmaddwd forms two products and their sum exactly in 32 bits, the
// sums wrap in 32 bits as the portable form's do, and each pass keeps of its
// sums exactly the bits the portable form's result depends on. The range
// limit is clamp(sign-extended 10-bit index + 128, 0, 255), which is what the
// range-limit table holds at every index (a block with no AC term reads its
// one value from the table).
//
// The portable form's shortcuts for columns and rows without AC terms are
// left out: they change a column's value only by a multiple of 2^21 and a
// row's sum only above bit 27, so the samples are the same.
#include <emmintrin.h>

#include "codec/jpeg/djpeg_context.h"
#include "codec/shared/x86/sse2_block.h"

namespace nqmvr {
namespace {

// Two constants interleaved, for pmaddwd on (a, b) lanes pairs: a*c0 + b*c1.
inline __m128i Pair(int16_t c0, int16_t c1) {
  return _mm_set1_epi32(int32_t(uint32_t(uint16_t(c0)) | (uint32_t(uint16_t(c1)) << 16)));
}

// a*c0 + b*c1 per lane, as two vectors of 32-bit sums (lanes 0-3, 4-7).
struct Sum32 {
  __m128i lo, hi;
};
inline Sum32 MulPair(__m128i a, __m128i b, __m128i c) {
  return {_mm_madd_epi16(_mm_unpacklo_epi16(a, b), c), _mm_madd_epi16(_mm_unpackhi_epi16(a, b), c)};
}
inline Sum32 Add(Sum32 a, Sum32 b) {
  return {_mm_add_epi32(a.lo, b.lo), _mm_add_epi32(a.hi, b.hi)};
}
inline Sum32 Sub(Sum32 a, Sum32 b) {
  return {_mm_sub_epi32(a.lo, b.lo), _mm_sub_epi32(a.hi, b.hi)};
}
// v << 13 in 32 bits (exact in the bits looked at) plus `round`.
inline Sum32 Shift13(__m128i v, __m128i round) {
  const __m128i zero = _mm_setzero_si128();
  return {_mm_add_epi32(_mm_srai_epi32(_mm_unpacklo_epi16(zero, v), 3), round),
          _mm_add_epi32(_mm_srai_epi32(_mm_unpackhi_epi16(zero, v), 3), round)};
}

// Bits Low .. Low + Width - 1 of each 32-bit sum, sign-extended, as 16-bit lanes.
template <int Low, int Width>
inline __m128i Field(Sum32 s) {
  return _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(s.lo, 32 - Low - Width), 32 - Width),
                         _mm_srai_epi32(_mm_slli_epi32(s.hi, 32 - Low - Width), 32 - Width));
}

// One pass over eight vectors d[0..7] (term k of eight lines); hands output
// r's sums, the rounding `round` included, to put(r, sums) before descaling.
template <typename Put>
[[gnu::always_inline]] inline void Butterfly(const __m128i* d, __m128i round, Put put) {
  const __m128i z = _mm_add_epi16(d[2], d[6]);
  const Sum32 t2 = MulPair(z, d[6], Pair(4433, -15137));
  const Sum32 t3 = MulPair(z, d[2], Pair(4433, 6270));
  const Sum32 t0 = Shift13(_mm_add_epi16(d[0], d[4]), round);
  const Sum32 t1 = Shift13(_mm_sub_epi16(d[0], d[4]), round);
  const Sum32 e0 = Add(t0, t3), e3 = Sub(t0, t3), e1 = Add(t1, t2), e2 = Sub(t1, t2);

  const __m128i s = _mm_add_epi16(_mm_add_epi16(d[1], d[3]), _mm_add_epi16(d[5], d[7]));
  const __m128i s71 = _mm_add_epi16(d[7], d[1]), s53 = _mm_add_epi16(d[5], d[3]);
  const Sum32 z3 = MulPair(s, _mm_add_epi16(d[7], d[3]), Pair(9633, -16069));
  const Sum32 z4 = MulPair(s, _mm_add_epi16(d[5], d[1]), Pair(9633, -3196));
  const Sum32 g7 = Add(MulPair(d[7], s71, Pair(2446, -7373)), z3);
  const Sum32 g5 = Add(MulPair(d[5], s53, Pair(16819, -20995)), z4);
  const Sum32 g3 = Add(MulPair(d[3], s53, Pair(25172, -20995)), z3);
  const Sum32 g1 = Add(MulPair(d[1], s71, Pair(12299, -7373)), z4);

  put(0, Add(e0, g1));
  put(7, Sub(e0, g1));
  put(1, Add(e1, g3));
  put(6, Sub(e1, g3));
  put(2, Add(e2, g5));
  put(5, Sub(e2, g5));
  put(3, Add(e3, g7));
  put(4, Sub(e3, g7));
}

}  // namespace

NQMVR_SSE2_ENTRY void DJPEG_idct_islow_sse2(int16_t* block, uint8_t* rowBase, uint32_t x,
                                            uint32_t stride, const uint16_t* quant,
                                            const uint8_t* rangeTable) {
  __m128i d[8];
  __m128i ac = _mm_setzero_si128();  // rows 1-7 ORed
  for (int k = 0; k < 8; ++k) {
    const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 8 * k));
    if (k) ac = _mm_or_si128(ac, in);
    d[k] = _mm_mullo_epi16(in, _mm_loadu_si128(reinterpret_cast<const __m128i*>(quant + 8 * k)));
  }
  uint8_t* out = rowBase + x;
  // No AC term at all: both passes take their shortcut everywhere, and every
  // sample is the one the DC term gives.
  const __m128i row0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block));
  const __m128i row0Ac = _mm_and_si128(row0, _mm_setr_epi16(0, -1, -1, -1, -1, -1, -1, -1));
  if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_or_si128(ac, row0Ac), _mm_setzero_si128())) == 0xFFFF) {
    const uint32_t dc = uint32_t(int32_t(block[0]) * int32_t(quant[0])) << 2;
    const uint8_t v = rangeTable[kDjpegRangeCentre + ((int32_t(dc + 16u) >> 5) & 1023)];
    block[0] = 0;  // the only nonzero coefficient
    const __m128i fill = _mm_set1_epi8(char(v));
    for (int r = 0; r < 8; ++r)
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out + size_t(r) * stride), fill);
    return;
  }

  for (int k = 0; k < 8; ++k)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(block + 8 * k), _mm_setzero_si128());

  // Pass 1: columns in the lanes; a column value is bits 11 to 26 of its sum.
  __m128i w[8];
  Butterfly(d, _mm_set1_epi32(1 << 10), [&](int r, Sum32 v) { w[r] = Field<11, 16>(v); });

  // Pass 2: rows in the lanes; a sample's range-limit index is bits 18 to 27.
  Transpose8x8Epi16(w);
  __m128i s[8];
  Butterfly(w, _mm_set1_epi32(1 << 17), [&](int c, Sum32 v) { s[c] = Field<18, 10>(v); });
  Transpose8x8Epi16(s);
  const __m128i centre = _mm_set1_epi16(128);
  for (int r = 0; r < 8; r += 2) {
    const __m128i bytes =
        _mm_packus_epi16(_mm_add_epi16(s[r], centre), _mm_add_epi16(s[r + 1], centre));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + size_t(r) * stride), bytes);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + size_t(r + 1) * stride),
                     _mm_srli_si128(bytes, 8));
  }
}

}  // namespace nqmvr
