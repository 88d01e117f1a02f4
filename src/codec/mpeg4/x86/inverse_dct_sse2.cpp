// SSE2 form of the integer inverse DCT and its put/add output. The block is
// transposed so that each register holds one coefficient position of eight
// lines; a pass then runs the eight lines at once in 32-bit lanes (two halves
// of four). Every product pairs two 16-bit inputs with 16-bit weights
// (pmaddwd), which gives the portable form's wrapped 32-bit sums exactly; the
// one multiplication of a 32-bit value (by 181) is done with shifts and adds,
// so it wraps the same way. The row outputs keep the low 16 bits as the
// portable form does; the column outputs are clipped to -256..255. Without
// the portable form's zero-row shortcut: the full arithmetic gives the same
// values for such rows.
#include <emmintrin.h>

#include "codec/mpeg4/routine_slots.h"
#include "codec/shared/x86/sse2_block.h"

namespace nqmvr::mpeg4 {

namespace {

constexpr int16_t W1 = 2841, W2 = 2676, W3 = 2408, W5 = 1609, W6 = 1108, W7 = 565;

inline __m128i Pair(int16_t a, int16_t b) {
  return _mm_set_epi16(b, a, b, a, b, a, b, a);
}

// 181 * v, wrapping in 32 bits.
inline __m128i Mul181(__m128i v) {
  __m128i r = _mm_add_epi32(v, _mm_slli_epi32(v, 2));
  r = _mm_add_epi32(r, _mm_slli_epi32(v, 4));
  r = _mm_add_epi32(r, _mm_slli_epi32(v, 5));
  return _mm_add_epi32(r, _mm_slli_epi32(v, 7));
}

// Four lines of one pass: p17, p53, p26 hold the interleaved coefficient
// pairs (1, 7), (5, 3), (2, 6); c0 and c4 coefficients 0 and 4 in the high
// halves of 32-bit lanes (value << 16). Writes the eight 32-bit outputs
// before the final shift.
template <bool Column>
inline void Half(__m128i p17, __m128i p53, __m128i p26, __m128i c0, __m128i c4, __m128i out[8]) {
  constexpr int kScaleShift = Column ? 8 : 11;
  const __m128i round = _mm_set1_epi32(Column ? 4 : 0);
  auto product = [&](__m128i pair, int16_t a, int16_t b) {
    const __m128i v = _mm_madd_epi16(pair, Pair(a, b));
    return Column ? _mm_srai_epi32(_mm_add_epi32(v, round), 3) : v;
  };
  __m128i x4 = product(p17, W1, W7);
  __m128i x5 = product(p17, W7, int16_t(-W1));
  __m128i x6 = product(p53, W5, W3);
  __m128i x7 = product(p53, W3, int16_t(-W5));
  __m128i x2 = product(p26, W6, int16_t(-W2));
  __m128i x3 = product(p26, W2, W6);
  __m128i x0 = _mm_add_epi32(_mm_srai_epi32(c0, 16 - kScaleShift), _mm_set1_epi32(Column ? 8192 : 128));
  __m128i x1 = _mm_srai_epi32(c4, 16 - kScaleShift);

  __m128i x8 = _mm_add_epi32(x0, x1);
  x0 = _mm_sub_epi32(x0, x1);
  x1 = _mm_add_epi32(x4, x6);
  x4 = _mm_sub_epi32(x4, x6);
  x6 = _mm_add_epi32(x5, x7);
  x5 = _mm_sub_epi32(x5, x7);

  x7 = _mm_add_epi32(x8, x3);
  x8 = _mm_sub_epi32(x8, x3);
  x3 = _mm_add_epi32(x0, x2);
  x0 = _mm_sub_epi32(x0, x2);
  const __m128i r128 = _mm_set1_epi32(128);
  x2 = _mm_srai_epi32(_mm_add_epi32(Mul181(_mm_add_epi32(x4, x5)), r128), 8);
  x4 = _mm_srai_epi32(_mm_add_epi32(Mul181(_mm_sub_epi32(x4, x5)), r128), 8);

  out[0] = _mm_add_epi32(x7, x1);
  out[1] = _mm_add_epi32(x3, x2);
  out[2] = _mm_add_epi32(x0, x4);
  out[3] = _mm_add_epi32(x8, x6);
  out[4] = _mm_sub_epi32(x8, x6);
  out[5] = _mm_sub_epi32(x0, x4);
  out[6] = _mm_sub_epi32(x3, x2);
  out[7] = _mm_sub_epi32(x7, x1);
}

// One pass over eight lines: in[k] holds coefficient k of every line, out[k]
// output k of every line.
template <bool Column>
inline void Pass(const __m128i in[8], __m128i out[8]) {
  const __m128i zero = _mm_setzero_si128();
  __m128i lo[8], hi[8];
  Half<Column>(_mm_unpacklo_epi16(in[1], in[7]), _mm_unpacklo_epi16(in[5], in[3]),
               _mm_unpacklo_epi16(in[2], in[6]), _mm_unpacklo_epi16(zero, in[0]),
               _mm_unpacklo_epi16(zero, in[4]), lo);
  Half<Column>(_mm_unpackhi_epi16(in[1], in[7]), _mm_unpackhi_epi16(in[5], in[3]),
               _mm_unpackhi_epi16(in[2], in[6]), _mm_unpackhi_epi16(zero, in[0]),
               _mm_unpackhi_epi16(zero, in[4]), hi);
  if (Column) {
    const __m128i minV = _mm_set1_epi16(-256), maxV = _mm_set1_epi16(255);
    for (int k = 0; k < 8; ++k) {
      // Saturating to 16 bits first changes nothing: the clip range lies inside.
      const __m128i v = _mm_packs_epi32(_mm_srai_epi32(lo[k], 14), _mm_srai_epi32(hi[k], 14));
      out[k] = _mm_max_epi16(_mm_min_epi16(v, maxV), minV);
    }
  } else {
    for (int k = 0; k < 8; ++k) {
      // The low 16 bits of (v >> 8), sign-extended, then packed without loss.
      const __m128i l = _mm_srai_epi32(_mm_slli_epi32(_mm_srai_epi32(lo[k], 8), 16), 16);
      const __m128i h = _mm_srai_epi32(_mm_slli_epi32(_mm_srai_epi32(hi[k], 8), 16), 16);
      out[k] = _mm_packs_epi32(l, h);
    }
  }
}

// Loads one block's rows and clears the block. Written out store by store:
// a loop of zero stores is turned into a string-store memset, far slower on
// 128 bytes.
inline void LoadAndClear(int16_t* b, __m128i t[8]) {
  __m128i* p = reinterpret_cast<__m128i*>(b);
  t[0] = _mm_loadu_si128(p + 0), t[1] = _mm_loadu_si128(p + 1);
  t[2] = _mm_loadu_si128(p + 2), t[3] = _mm_loadu_si128(p + 3);
  t[4] = _mm_loadu_si128(p + 4), t[5] = _mm_loadu_si128(p + 5);
  t[6] = _mm_loadu_si128(p + 6), t[7] = _mm_loadu_si128(p + 7);
  const __m128i zero = _mm_setzero_si128();
  _mm_storeu_si128(p + 0, zero), _mm_storeu_si128(p + 1, zero);
  _mm_storeu_si128(p + 2, zero), _mm_storeu_si128(p + 3, zero);
  _mm_storeu_si128(p + 4, zero), _mm_storeu_si128(p + 5, zero);
  _mm_storeu_si128(p + 6, zero), _mm_storeu_si128(p + 7, zero);
}

// True when every coefficient but the DC is zero; *value is then every
// output of the transform: the row pass gives the low 16 bits of 8 * DC in
// the first row (zeros elsewhere), the column pass (v + 32) >> 6 clipped,
// as the portable form's shortcuts do.
inline bool DcOnly(const __m128i t[8], int32_t* value) {
  const __m128i any = _mm_or_si128(
      _mm_or_si128(_mm_or_si128(_mm_and_si128(t[0], _mm_set_epi16(-1, -1, -1, -1, -1, -1, -1, 0)), t[1]),
                   _mm_or_si128(t[2], t[3])),
      _mm_or_si128(_mm_or_si128(t[4], t[5]), _mm_or_si128(t[6], t[7])));
  if (_mm_movemask_epi8(_mm_cmpeq_epi8(any, _mm_setzero_si128())) != 0xFFFF) return false;
  const int32_t v = int16_t(uint16_t(uint32_t(_mm_cvtsi128_si32(t[0])) << 3));
  const int32_t o = (v + 32) >> 6;
  *value = o < -256 ? -256 : (o > 255 ? 255 : o);
  return true;
}

// Transforms the rows t of one block; rows[r] is output row r.
inline void Transform(__m128i t[8], __m128i rows[8]) {
  __m128i mid[8];
  Transpose8x8Epi16(t);  // t[k]: coefficient k of each row
  Pass<false>(t, mid);  // mid[k]: output k of each row, i.e. column k
  Transpose8x8Epi16(mid);  // mid[r]: intermediate row r across the columns
  Pass<true>(mid, rows);
}

}  // namespace

NQMVR_SSE2_ENTRY void mpeg4_idct_put_sse2(int16_t* blocks, uint8_t* const* dst, const int32_t* stride, int32_t n) {
  for (int32_t k = 0; k < n; ++k) {
    __m128i t[8];
    LoadAndClear(blocks + 64 * k, t);
    uint8_t* d = dst[k];
    int32_t v;
    if (DcOnly(t, &v)) {
      const __m128i p = _mm_set1_epi8(char(v < 0 ? 0 : v));
      for (int r = 0; r < 8; ++r, d += stride[k]) _mm_storel_epi64(reinterpret_cast<__m128i*>(d), p);
      continue;
    }
    __m128i rows[8];
    Transform(t, rows);
    for (int r = 0; r < 8; ++r, d += stride[k])
      _mm_storel_epi64(reinterpret_cast<__m128i*>(d), _mm_packus_epi16(rows[r], rows[r]));
  }
}

NQMVR_SSE2_ENTRY void mpeg4_idct_add_sse2(int16_t* blocks, uint8_t* const* dst, const int32_t* stride, int32_t n) {
  const __m128i zero = _mm_setzero_si128();
  for (int32_t k = 0; k < n; ++k) {
    __m128i t[8];
    LoadAndClear(blocks + 64 * k, t);
    uint8_t* d = dst[k];
    int32_t v;
    if (DcOnly(t, &v)) {
      // Saturating byte steps: adding v >= 0 or taking -v (at most 256,
      // which clears like 255) gives the clamped sum.
      const __m128i up = _mm_set1_epi8(char(v > 0 ? v : 0));
      const __m128i down = _mm_set1_epi8(char(v < -255 ? 255 : (v < 0 ? -v : 0)));
      for (int r = 0; r < 8; ++r, d += stride[k]) {
        const __m128i p = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(d));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(d), _mm_subs_epu8(_mm_adds_epu8(p, up), down));
      }
      continue;
    }
    __m128i rows[8];
    Transform(t, rows);
    for (int r = 0; r < 8; ++r, d += stride[k]) {
      const __m128i p =
          _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(d)), zero);
      const __m128i s = _mm_add_epi16(p, rows[r]);  // -256..510: no overflow
      _mm_storel_epi64(reinterpret_cast<__m128i*>(d), _mm_packus_epi16(s, s));
    }
  }
}

}  // namespace nqmvr::mpeg4
