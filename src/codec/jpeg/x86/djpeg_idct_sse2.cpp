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
// row's sum only above bit 27, so the samples are the same. Blocks with terms
// in rows 0-3 and columns 0-3 only (most blocks at lower qualities that have
// AC terms) take a shorter path: pass 1 on columns 0-3 alone (the others are
// zero), and in both passes terms 4 to 7 left out, with the products of one
// operand by several constants merged into one product, which is exact.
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
inline __m128i Add(__m128i a, __m128i b) { return _mm_add_epi32(a, b); }
inline __m128i Sub(__m128i a, __m128i b) { return _mm_sub_epi32(a, b); }

// The butterfly's last stage: even parts e and odd parts g into the eight
// outputs, each handed to put(r, sums).
template <typename T, typename Put>
[[gnu::always_inline]] inline void Outputs(T e0, T e1, T e2, T e3, T g1, T g3, T g5, T g7,
                                           Put put) {
  put(0, Add(e0, g1));
  put(7, Sub(e0, g1));
  put(1, Add(e1, g3));
  put(6, Sub(e1, g3));
  put(2, Add(e2, g5));
  put(5, Sub(e2, g5));
  put(3, Add(e3, g7));
  put(4, Sub(e3, g7));
}
inline Sum32 Add(Sum32 a, __m128i b) { return {_mm_add_epi32(a.lo, b), _mm_add_epi32(a.hi, b)}; }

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
  // (d0 +- d4) << 13 as d0 * 2^13 +- d4 * 2^13: the same below bit 29.
  const Sum32 t0 = Add(MulPair(d[0], d[4], Pair(8192, 8192)), round);
  const Sum32 t1 = Add(MulPair(d[0], d[4], Pair(8192, -8192)), round);
  const Sum32 e0 = Add(t0, t3), e3 = Sub(t0, t3), e1 = Add(t1, t2), e2 = Sub(t1, t2);

  const __m128i s = _mm_add_epi16(_mm_add_epi16(d[1], d[3]), _mm_add_epi16(d[5], d[7]));
  const __m128i s71 = _mm_add_epi16(d[7], d[1]), s53 = _mm_add_epi16(d[5], d[3]);
  const Sum32 z3 = MulPair(s, _mm_add_epi16(d[7], d[3]), Pair(9633, -16069));
  const Sum32 z4 = MulPair(s, _mm_add_epi16(d[5], d[1]), Pair(9633, -3196));
  const Sum32 g7 = Add(MulPair(d[7], s71, Pair(2446, -7373)), z3);
  const Sum32 g5 = Add(MulPair(d[5], s53, Pair(16819, -20995)), z4);
  const Sum32 g3 = Add(MulPair(d[3], s53, Pair(25172, -20995)), z3);
  const Sum32 g1 = Add(MulPair(d[1], s71, Pair(12299, -7373)), z4);
  Outputs(e0, e1, e2, e3, g1, g3, g5, g7, put);
}

// The butterfly of a block whose terms 4 to 7 are zero, on one half of the
// lanes (the upper half with Hi): the same sums, with products of one
// operand merged, which is exact. Hands output r's sums to put(r, sums).
template <bool Hi, typename Put>
[[gnu::always_inline]] inline void Butterfly4(__m128i d0, __m128i d1, __m128i d2, __m128i d3,
                                              __m128i round, Put put) {
  const auto unpack = [](__m128i a, __m128i b) {
    return Hi ? _mm_unpackhi_epi16(a, b) : _mm_unpacklo_epi16(a, b);
  };
  const __m128i u02 = unpack(d0, d2);
  const __m128i e0 = _mm_add_epi32(_mm_madd_epi16(u02, Pair(8192, 10703)), round);
  const __m128i e3 = _mm_add_epi32(_mm_madd_epi16(u02, Pair(8192, -10703)), round);
  const __m128i e1 = _mm_add_epi32(_mm_madd_epi16(u02, Pair(8192, 4433)), round);
  const __m128i e2 = _mm_add_epi32(_mm_madd_epi16(u02, Pair(8192, -4433)), round);

  const __m128i s = _mm_add_epi16(d1, d3);
  const __m128i us3 = unpack(s, d3), us1 = unpack(s, d1), u13 = unpack(d1, d3);
  const __m128i g3 = _mm_madd_epi16(us3, Pair(9633, 25172 - 20995 - 16069));
  const __m128i g1 = _mm_madd_epi16(us1, Pair(9633, 12299 - 7373 - 3196));
  const __m128i g7 =
      _mm_add_epi32(_mm_madd_epi16(us3, Pair(9633, -16069)), _mm_madd_epi16(u13, Pair(-7373, 0)));
  const __m128i g5 =
      _mm_add_epi32(_mm_madd_epi16(us1, Pair(9633, -3196)), _mm_madd_epi16(u13, Pair(0, -20995)));
  Outputs(e0, e1, e2, e3, g1, g3, g5, g7, put);
}

// Bits Low .. Low + Width - 1 of each 32-bit lane, sign-extended.
template <int Low, int Width>
inline __m128i Field32(__m128i v) {
  return _mm_srai_epi32(_mm_slli_epi32(v, 32 - Low - Width), 32 - Width);
}

// Writes the eight rows from the range-limit indices x[c] of column c (rows
// in the lanes): clamp(index + 128, 0, 255), then a transpose on bytes.
[[gnu::always_inline]] inline void StoreSamples(const __m128i* x, uint8_t* out, uint32_t stride) {
  const __m128i centre = _mm_set1_epi16(128);
  __m128i c[8];
  #pragma GCC unroll 8
  for (int k = 0; k < 8; ++k) c[k] = _mm_add_epi16(x[k], centre);
  const __m128i x04 = _mm_packus_epi16(c[0], c[4]), x15 = _mm_packus_epi16(c[1], c[5]);
  const __m128i x26 = _mm_packus_epi16(c[2], c[6]), x37 = _mm_packus_epi16(c[3], c[7]);
  const __m128i p01 = _mm_unpacklo_epi8(x04, x15), p45 = _mm_unpackhi_epi8(x04, x15);
  const __m128i p23 = _mm_unpacklo_epi8(x26, x37), p67 = _mm_unpackhi_epi8(x26, x37);
  const __m128i q0 = _mm_unpacklo_epi16(p01, p23), q1 = _mm_unpackhi_epi16(p01, p23);
  const __m128i r0 = _mm_unpacklo_epi16(p45, p67), r1 = _mm_unpackhi_epi16(p45, p67);
  const __m128i rows[4] = {_mm_unpacklo_epi32(q0, r0), _mm_unpackhi_epi32(q0, r0),
                           _mm_unpacklo_epi32(q1, r1), _mm_unpackhi_epi32(q1, r1)};
  #pragma GCC unroll 8
  for (int r = 0; r < 4; ++r) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + size_t(2 * r) * stride), rows[r]);
    _mm_storeh_pi(reinterpret_cast<__m64*>(out + size_t(2 * r + 1) * stride),
                  _mm_castsi128_ps(rows[r]));
  }
}

}  // namespace

NQMVR_SSE2_ENTRY void DJPEG_idct_islow_sse2(int16_t* block, uint8_t* rowBase, uint32_t x,
                                            uint32_t stride, const uint16_t* quant,
                                            const uint8_t* rangeTable) {
  __m128i d[8];
  __m128i ac = _mm_setzero_si128();     // rows 1-7 ORed
  __m128i lower = _mm_setzero_si128();  // rows 4-7 ORed
  #pragma GCC unroll 8
  for (int k = 0; k < 8; ++k) {
    const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 8 * k));
    if (k) ac = _mm_or_si128(ac, in);
    if (k >= 4) lower = _mm_or_si128(lower, in);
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
    #pragma GCC unroll 8
    for (int r = 0; r < 8; ++r)
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out + size_t(r) * stride), fill);
    return;
  }

  #pragma GCC unroll 8
  for (int k = 0; k < 8; ++k)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(block + 8 * k), _mm_setzero_si128());

  const __m128i round1 = _mm_set1_epi32(1 << 10), round2 = _mm_set1_epi32(1 << 17);
  __m128i s[8];
  // Terms only in rows 0-3 and columns 0-3: pass 1 on columns 0-3 alone
  // (the others give zero), both passes without terms 4 to 7.
  const __m128i right = _mm_and_si128(_mm_or_si128(ac, row0), _mm_setr_epi16(0, 0, 0, 0, -1, -1, -1, -1));
  if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_or_si128(lower, right), _mm_setzero_si128())) == 0xFFFF) {
    __m128i v[8];
    Butterfly4<false>(d[0], d[1], d[2], d[3], round1, [&](int r, __m128i o) { v[r] = Field32<11, 16>(o); });
    // Rows two by two, then columns 0-3 with the rows in the lanes.
    const __m128i r01 = _mm_packs_epi32(v[0], v[1]), r23 = _mm_packs_epi32(v[2], v[3]);
    const __m128i r45 = _mm_packs_epi32(v[4], v[5]), r67 = _mm_packs_epi32(v[6], v[7]);
    const __m128i a0 = _mm_unpacklo_epi16(r01, r23), a1 = _mm_unpackhi_epi16(r01, r23);
    const __m128i a2 = _mm_unpacklo_epi16(r45, r67), a3 = _mm_unpackhi_epi16(r45, r67);
    const __m128i b0 = _mm_unpacklo_epi16(a0, a1), b1 = _mm_unpackhi_epi16(a0, a1);
    const __m128i b2 = _mm_unpacklo_epi16(a2, a3), b3 = _mm_unpackhi_epi16(a2, a3);
    const __m128i w0 = _mm_unpacklo_epi64(b0, b2), w1 = _mm_unpackhi_epi64(b0, b2);
    const __m128i w2 = _mm_unpacklo_epi64(b1, b3), w3 = _mm_unpackhi_epi64(b1, b3);
    __m128i lo[8];
    Butterfly4<false>(w0, w1, w2, w3, round2, [&](int c, __m128i o) { lo[c] = Field32<18, 10>(o); });
    Butterfly4<true>(w0, w1, w2, w3, round2,
                     [&](int c, __m128i o) { s[c] = _mm_packs_epi32(lo[c], Field32<18, 10>(o)); });
    StoreSamples(s, out, stride);
    return;
  }

  // Pass 1: columns in the lanes; a column value is bits 11 to 26 of its sum.
  __m128i w[8];
  Butterfly(d, round1, [&](int r, Sum32 v) { w[r] = Field<11, 16>(v); });

  // Pass 2: rows in the lanes; a sample's range-limit index is bits 18 to 27.
  Transpose8x8Epi16(w);
  Butterfly(w, round2, [&](int c, Sum32 v) { s[c] = Field<18, 10>(v); });
  StoreSamples(s, out, stride);
}

}  // namespace nqmvr
