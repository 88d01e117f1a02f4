// SSE2 form of the dequantising accurate integer inverse DCT and its output
// stage. Every lane follows the portable form's arithmetic: 32-bit wrapping
// sums, each product the low 16 bits of its operand times a 13-bit constant
// (pmaddwd on the operand's low half against the constant with a zero high
// half), and the range limit computed as clamp(sign-extended low 10 bits +
// 128, 0, 255), which is what the range-limit table holds at every index (a
// block with no AC term reads its one value from the table).
//
// The portable form's shortcuts for columns and rows without AC terms are
// left out: they change a column's value only by a multiple of 2^21 and a
// row's sum only above bit 27, and a sample depends on the column values
// modulo 2^16 and on the row sums' bits 18 to 27 alone, so the samples are
// the same.
#include <emmintrin.h>

#include "codec/jpeg/djpeg_context.h"

namespace nqmvr {
namespace {

struct V8 {
  __m128i v[8];
};

inline __m128i Mul(__m128i v, __m128i c) {
  return _mm_madd_epi16(_mm_and_si128(v, _mm_set1_epi32(0xFFFF)), c);
}

// The butterfly on eight vectors of 32-bit lanes; out[r] before descaling.
[[gnu::always_inline]] inline void Butterfly(const __m128i* d, __m128i* o) {
  const __m128i c0298 = _mm_set1_epi32(2446), c0390 = _mm_set1_epi32(3196);
  const __m128i c0541 = _mm_set1_epi32(4433), c0765 = _mm_set1_epi32(6270);
  const __m128i c0899 = _mm_set1_epi32(7373), c1175 = _mm_set1_epi32(9633);
  const __m128i c1501 = _mm_set1_epi32(12299), c1847 = _mm_set1_epi32(15137);
  const __m128i c1961 = _mm_set1_epi32(16069), c2053 = _mm_set1_epi32(16819);
  const __m128i c2562 = _mm_set1_epi32(20995), c3072 = _mm_set1_epi32(25172);
  __m128i z = Mul(_mm_add_epi32(d[2], d[6]), c0541);
  __m128i t2 = _mm_sub_epi32(z, Mul(d[6], c1847));
  __m128i t3 = _mm_add_epi32(z, Mul(d[2], c0765));
  __m128i t0 = _mm_slli_epi32(_mm_add_epi32(d[0], d[4]), 13);
  __m128i t1 = _mm_slli_epi32(_mm_sub_epi32(d[0], d[4]), 13);
  __m128i e0 = _mm_add_epi32(t0, t3), e3 = _mm_sub_epi32(t0, t3);
  __m128i e1 = _mm_add_epi32(t1, t2), e2 = _mm_sub_epi32(t1, t2);

  __m128i z5 = Mul(_mm_add_epi32(_mm_add_epi32(d[1], d[3]), _mm_add_epi32(d[5], d[7])), c1175);
  __m128i z1 = Mul(_mm_add_epi32(d[7], d[1]), c0899);
  __m128i z2 = Mul(_mm_add_epi32(d[5], d[3]), c2562);
  __m128i z3 = _mm_sub_epi32(z5, Mul(_mm_add_epi32(d[7], d[3]), c1961));
  __m128i z4 = _mm_sub_epi32(z5, Mul(_mm_add_epi32(d[5], d[1]), c0390));
  // z1 and z2 enter negated.
  __m128i g7 = _mm_sub_epi32(_mm_add_epi32(Mul(d[7], c0298), z3), z1);
  __m128i g5 = _mm_sub_epi32(_mm_add_epi32(Mul(d[5], c2053), z4), z2);
  __m128i g3 = _mm_sub_epi32(_mm_add_epi32(Mul(d[3], c3072), z3), z2);
  __m128i g1 = _mm_sub_epi32(_mm_add_epi32(Mul(d[1], c1501), z4), z1);

  o[0] = _mm_add_epi32(e0, g1);
  o[7] = _mm_sub_epi32(e0, g1);
  o[1] = _mm_add_epi32(e1, g3);
  o[6] = _mm_sub_epi32(e1, g3);
  o[2] = _mm_add_epi32(e2, g5);
  o[5] = _mm_sub_epi32(e2, g5);
  o[3] = _mm_add_epi32(e3, g7);
  o[4] = _mm_sub_epi32(e3, g7);
}

template <int Bits>
inline __m128i Descale(__m128i v) {
  return _mm_srai_epi32(_mm_add_epi32(v, _mm_set1_epi32(1 << (Bits - 1))), Bits);
}

// Transposes the 4x4 block of 32-bit lanes in a[0..3].
inline void Transpose4(__m128i* a) {
  __m128i t0 = _mm_unpacklo_epi32(a[0], a[1]), t1 = _mm_unpackhi_epi32(a[0], a[1]);
  __m128i t2 = _mm_unpacklo_epi32(a[2], a[3]), t3 = _mm_unpackhi_epi32(a[2], a[3]);
  a[0] = _mm_unpacklo_epi64(t0, t2);
  a[1] = _mm_unpackhi_epi64(t0, t2);
  a[2] = _mm_unpacklo_epi64(t1, t3);
  a[3] = _mm_unpackhi_epi64(t1, t3);
}

// Pass 2 on four rows whose terms d[k] hold the rows in their lanes; answers
// the eight columns' samples before the range limit, one vector per column.
[[gnu::always_inline]] inline void RowPass(const __m128i* d, __m128i* x) {
  __m128i o[8];
  Butterfly(d, o);
  for (int c = 0; c < 8; ++c)
    x[c] = _mm_srai_epi32(_mm_slli_epi32(Descale<18>(o[c]), 22), 22);  // the 10-bit index, signed
}

// Writes four rows from the columns' samples x[0..7] (rows in the lanes).
[[gnu::always_inline]] inline void StoreRows(__m128i* x, uint8_t* out, uint32_t stride) {
  Transpose4(x);
  Transpose4(x + 4);
  const __m128i centre = _mm_set1_epi16(128);
  for (int r = 0; r < 4; r += 2) {
    __m128i a = _mm_add_epi16(_mm_packs_epi32(x[r], x[4 + r]), centre);
    __m128i b = _mm_add_epi16(_mm_packs_epi32(x[r + 1], x[5 + r]), centre);
    __m128i bytes = _mm_packus_epi16(a, b);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + size_t(r) * stride), bytes);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + size_t(r + 1) * stride),
                     _mm_srli_si128(bytes, 8));
  }
}

}  // namespace

void DJPEG_idct_islow_sse2(const int16_t* block, uint8_t* rowBase, uint32_t x, uint32_t stride,
                           const uint16_t* quant, const uint8_t* rangeTable) {
  // Pass 1: columns in the lanes (lo: columns 0-3, hi: 4-7).
  __m128i lo[8], hi[8];
  __m128i ac = _mm_setzero_si128();  // rows 1-7 ORed
  for (int k = 0; k < 8; ++k) {
    __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 8 * k));
    __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i*>(quant + 8 * k));
    if (k) ac = _mm_or_si128(ac, in);
    // Signed coefficient times unsigned factor, exact in 32 bits.
    __m128i pl = _mm_mullo_epi16(in, q);
    __m128i ph = _mm_sub_epi16(_mm_mulhi_epu16(in, q), _mm_and_si128(_mm_srai_epi16(in, 15), q));
    lo[k] = _mm_unpacklo_epi16(pl, ph);
    hi[k] = _mm_unpackhi_epi16(pl, ph);
  }
  // No AC term at all: both passes take their shortcut everywhere, and every
  // sample is the one the DC term gives.
  const __m128i row0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block));
  const __m128i row0Ac = _mm_and_si128(row0, _mm_setr_epi16(0, -1, -1, -1, -1, -1, -1, -1));
  if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_or_si128(ac, row0Ac), _mm_setzero_si128())) == 0xFFFF) {
    const uint32_t dc = uint32_t(int32_t(block[0]) * int32_t(quant[0])) << 2;
    const uint8_t v = rangeTable[kDjpegRangeCentre + ((int32_t(dc + 16u) >> 5) & 1023)];
    const __m128i fill = _mm_set1_epi8(char(v));
    uint8_t* out = rowBase + x;
    for (int r = 0; r < 8; ++r)
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out + size_t(r) * stride), fill);
    return;
  }
  __m128i o[8];
  Butterfly(lo, o);
  for (int r = 0; r < 8; ++r) lo[r] = Descale<11>(o[r]);
  Butterfly(hi, o);
  for (int r = 0; r < 8; ++r) hi[r] = Descale<11>(o[r]);

  // Pass 2: rows in the lanes, four at a time.
  uint8_t* out = rowBase + x;
  for (int half = 0; half < 2; ++half) {
    __m128i d[8];
    for (int k = 0; k < 4; ++k) {
      d[k] = lo[4 * half + k];
      d[4 + k] = hi[4 * half + k];
    }
    Transpose4(d);
    Transpose4(d + 4);
    __m128i samples[8];
    RowPass(d, samples);
    StoreRows(samples, out + size_t(4 * half) * stride, stride);
  }
}

}  // namespace nqmvr
