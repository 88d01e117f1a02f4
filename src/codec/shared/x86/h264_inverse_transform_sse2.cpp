// SSE2 forms of the shared inverse transforms: one 4x4 block, the four 4x4
// blocks of an 8x8 quadrant, the 8x8 block and the chroma residual of one plane. Each gives
// the portable form's result byte for byte: the 4x4 transform keeps its
// 32-bit wrapping sums in 32-bit lanes, the 8x8 one its 16-bit wrapping
// values in 16-bit lanes.
#include <emmintrin.h>

#include <cstdint>
#include <cstring>

#include "codec/shared/h264_kernels.h"
#include "codec/shared/x86/h264_sse2_helpers.h"
#include "codec/shared/x86/sse2_block.h"

namespace nqmvr::h264k {
namespace {

using sse2::Load4;
using sse2::Store4;

inline __m128i LoadU(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
inline void StoreU(void* p, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }

// The low four 16-bit lanes sign-extended to 32 bits.
inline __m128i WidenLo16(__m128i v) { return _mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16); }
inline __m128i WidenHi16(__m128i v) { return _mm_srai_epi32(_mm_unpackhi_epi16(v, v), 16); }

// Full 32-bit products of eight coefficients and eight factors.
inline void Multiply32(__m128i c, __m128i q, __m128i& lo, __m128i& hi) {
  const __m128i l = _mm_mullo_epi16(c, q), h = _mm_mulhi_epi16(c, q);
  lo = _mm_unpacklo_epi16(l, h);
  hi = _mm_unpackhi_epi16(l, h);
}

inline void Transpose4x32(__m128i& a, __m128i& b, __m128i& c, __m128i& d) {
  const __m128i ab0 = _mm_unpacklo_epi32(a, b), ab1 = _mm_unpackhi_epi32(a, b);
  const __m128i cd0 = _mm_unpacklo_epi32(c, d), cd1 = _mm_unpackhi_epi32(c, d);
  a = _mm_unpacklo_epi64(ab0, cd0);
  b = _mm_unpackhi_epi64(ab0, cd0);
  c = _mm_unpacklo_epi64(ab1, cd1);
  d = _mm_unpackhi_epi64(ab1, cd1);
}

// The 4x4 transform of dequantised values in 32-bit lanes: r[u] holds
// d[4u + v] in lane v. Adds (r + 32) >> 6 to the 4x4 samples at dst.
inline void Transform4x4Add(uint8_t* dst, intptr_t stride, __m128i r0, __m128i r1, __m128i r2,
                            __m128i r3) {
  // Along u for every v (lane-wise).
  __m128i e0 = _mm_add_epi32(r0, r2), e1 = _mm_sub_epi32(r0, r2);
  __m128i e2 = _mm_sub_epi32(_mm_srai_epi32(r1, 1), r3);
  __m128i e3 = _mm_add_epi32(r1, _mm_srai_epi32(r3, 1));
  __m128i c0 = _mm_add_epi32(e0, e3), c1 = _mm_add_epi32(e1, e2);
  __m128i c2 = _mm_sub_epi32(e1, e2), c3 = _mm_sub_epi32(e0, e3);
  // Now lane u of c[v] is t[4u + v]: along v for every u.
  Transpose4x32(c0, c1, c2, c3);
  const __m128i round = _mm_set1_epi32(32);
  e0 = _mm_add_epi32(_mm_add_epi32(c0, c2), round);
  e1 = _mm_add_epi32(_mm_sub_epi32(c0, c2), round);
  e2 = _mm_sub_epi32(_mm_srai_epi32(c1, 1), c3);
  e3 = _mm_add_epi32(c1, _mm_srai_epi32(c3, 1));
  const __m128i zero = _mm_setzero_si128();
  const __m128i p01 = _mm_unpacklo_epi8(_mm_unpacklo_epi32(Load4(dst), Load4(dst + stride)), zero);
  const __m128i p23 =
      _mm_unpacklo_epi8(_mm_unpacklo_epi32(Load4(dst + 2 * stride), Load4(dst + 3 * stride)), zero);
  const __m128i y0 =
      _mm_add_epi32(_mm_srai_epi32(_mm_add_epi32(e0, e3), 6), _mm_unpacklo_epi16(p01, zero));
  const __m128i y1 =
      _mm_add_epi32(_mm_srai_epi32(_mm_add_epi32(e1, e2), 6), _mm_unpackhi_epi16(p01, zero));
  const __m128i y2 =
      _mm_add_epi32(_mm_srai_epi32(_mm_sub_epi32(e1, e2), 6), _mm_unpacklo_epi16(p23, zero));
  const __m128i y3 =
      _mm_add_epi32(_mm_srai_epi32(_mm_sub_epi32(e0, e3), 6), _mm_unpackhi_epi16(p23, zero));
  // Saturating to 16 and then to 8 bits clamps a 32-bit value to 0..255.
  const __m128i out = _mm_packus_epi16(_mm_packs_epi32(y0, y1), _mm_packs_epi32(y2, y3));
  Store4(dst, out);
  Store4(dst + stride, _mm_srli_si128(out, 4));
  Store4(dst + 2 * stride, _mm_srli_si128(out, 8));
  Store4(dst + 3 * stride, _mm_srli_si128(out, 12));
}

// One luma 4x4 block; a block of zeros adds nothing and is left as it is.
inline void Block4x4(uint8_t* dst, int16_t* coeffs, __m128i q, intptr_t stride) {
  const __m128i c01 = LoadU(coeffs), c23 = LoadU(coeffs + 8);
  const __m128i zero = _mm_setzero_si128();
  if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_or_si128(c01, c23), zero)) == 0xFFFF) return;
  __m128i r0, r1, r2, r3;
  Multiply32(c01, q, r0, r1);
  Multiply32(c23, q, r2, r3);
  Transform4x4Add(dst, stride, r0, r1, r2, r3);
  StoreU(coeffs, zero);
  StoreU(coeffs + 8, zero);
}

// One stage of the 8x8 transform over eight vectors (lane-wise, 16-bit
// wrapping).
inline void Transform8(__m128i* x) {
  const __m128i d0 = x[0], d1 = x[1], d2 = x[2], d3 = x[3];
  const __m128i d4 = x[4], d5 = x[5], d6 = x[6], d7 = x[7];
  const __m128i a0 = _mm_add_epi16(d0, d4), a4 = _mm_sub_epi16(d0, d4);
  const __m128i a2 = _mm_sub_epi16(_mm_srai_epi16(d2, 1), d6);
  const __m128i a6 = _mm_add_epi16(d2, _mm_srai_epi16(d6, 1));
  const __m128i b0 = _mm_add_epi16(a0, a6), b2 = _mm_add_epi16(a4, a2);
  const __m128i b4 = _mm_sub_epi16(a4, a2), b6 = _mm_sub_epi16(a0, a6);
  const __m128i a1 =
      _mm_sub_epi16(_mm_sub_epi16(_mm_sub_epi16(d5, d3), d7), _mm_srai_epi16(d7, 1));
  const __m128i a3 =
      _mm_sub_epi16(_mm_sub_epi16(_mm_add_epi16(d1, d7), d3), _mm_srai_epi16(d3, 1));
  const __m128i a5 =
      _mm_add_epi16(_mm_add_epi16(_mm_sub_epi16(d7, d1), d5), _mm_srai_epi16(d5, 1));
  const __m128i a7 =
      _mm_add_epi16(_mm_add_epi16(_mm_add_epi16(d3, d5), d1), _mm_srai_epi16(d1, 1));
  const __m128i b1 = _mm_add_epi16(a1, _mm_srai_epi16(a7, 2));
  const __m128i b7 = _mm_sub_epi16(a7, _mm_srai_epi16(a1, 2));
  const __m128i b3 = _mm_add_epi16(a3, _mm_srai_epi16(a5, 2));
  const __m128i b5 = _mm_sub_epi16(_mm_srai_epi16(a3, 2), a5);
  x[0] = _mm_add_epi16(b0, b7);
  x[1] = _mm_add_epi16(b2, b5);
  x[2] = _mm_add_epi16(b4, b3);
  x[3] = _mm_add_epi16(b6, b1);
  x[4] = _mm_sub_epi16(b6, b1);
  x[5] = _mm_sub_epi16(b4, b3);
  x[6] = _mm_sub_epi16(b2, b5);
  x[7] = _mm_sub_epi16(b0, b7);
}

}  // namespace

NQMVR_SSE2_ENTRY void idct4x4_add_sse2(uint8_t* dst, int16_t* coeffs, const int16_t* dequant,
                                       int32_t dstStride) {
  Block4x4(dst, coeffs, LoadU(dequant), dstStride);
}

NQMVR_SSE2_ENTRY void idct4x4_add_8x8_sse2(uint8_t* dst, int16_t* coeffs, const int16_t* dequant,
                                           int32_t dstStride) {
  const __m128i q = LoadU(dequant);
  const intptr_t s = dstStride;
  Block4x4(dst, coeffs, q, s);
  Block4x4(dst + 4, coeffs + 16, q, s);
  Block4x4(dst + 4 * s, coeffs + 64, q, s);
  Block4x4(dst + 4 * s + 4, coeffs + 80, q, s);
}

NQMVR_SSE2_ENTRY void idct8x8_add_sse2(uint8_t* dst, int16_t* coeffs, const int16_t* dequant,
                                       int32_t dstStride) {
  // Row u of the coefficients takes row 0, 1, 2, 1, 0, 1, 2, 1 of the table.
  const __m128i q0 = LoadU(dequant), q1 = LoadU(dequant + 8), q2 = LoadU(dequant + 16);
  __m128i x[8];
  x[0] = _mm_mullo_epi16(LoadU(coeffs), q0);
  x[1] = _mm_mullo_epi16(LoadU(coeffs + 8), q1);
  x[2] = _mm_mullo_epi16(LoadU(coeffs + 16), q2);
  x[3] = _mm_mullo_epi16(LoadU(coeffs + 24), q1);
  x[4] = _mm_mullo_epi16(LoadU(coeffs + 32), q0);
  x[5] = _mm_mullo_epi16(LoadU(coeffs + 40), q1);
  x[6] = _mm_mullo_epi16(LoadU(coeffs + 48), q2);
  x[7] = _mm_mullo_epi16(LoadU(coeffs + 56), q1);
  Transform8(x);  // along u for every v
  Transpose8x8Epi16(x);
  Transform8(x);  // along v for every u: x[v] is dst row v
  const __m128i zero = _mm_setzero_si128(), sixteen = _mm_set1_epi16(16);
  const intptr_t s = dstStride;
  for (int v = 0; v < 8; ++v) {
    // (r + 32) >> 6 as ((r >> 1) + 16) >> 5: the same value, free of
    // 16-bit overflow.
    const __m128i r = _mm_srai_epi16(_mm_add_epi16(_mm_srai_epi16(x[v], 1), sixteen), 5);
    uint8_t* p = dst + v * s;
    const __m128i px =
        _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), zero);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(_mm_add_epi16(px, r), zero));
  }
  sse2::ClearCoeffs<64>(coeffs);
}

NQMVR_SSE2_ENTRY void chroma_residual_8x8_sse2(uint8_t* dst, int16_t* coeffs,
                                               const int16_t* dequant, int32_t dstStride) {
  const __m128i q = LoadU(dequant);
  // Dequantised values wrap to 16 bits.
  __m128i lo[4], hi[4];
  for (int b = 0; b < 4; ++b) {
    lo[b] = _mm_mullo_epi16(LoadU(coeffs + 16 * b), q);
    hi[b] = _mm_mullo_epi16(LoadU(coeffs + 16 * b + 8), q);
  }
  const int32_t d0 = int16_t(_mm_cvtsi128_si32(lo[0])), d1 = int16_t(_mm_cvtsi128_si32(lo[1]));
  const int32_t d2 = int16_t(_mm_cvtsi128_si32(lo[2])), d3 = int16_t(_mm_cvtsi128_si32(lo[3]));
  const int32_t f[4] = {d0 + d1 + d2 + d3, d0 - d1 + d2 - d3, d0 + d1 - d2 - d3, d0 - d1 - d2 + d3};
  const __m128i notDc = _mm_set_epi32(-1, -1, -1, 0);
  const intptr_t s = dstStride;
  for (int b = 0; b < 4; ++b) {
    const __m128i r0 =
        _mm_or_si128(_mm_and_si128(WidenLo16(lo[b]), notDc), _mm_cvtsi32_si128(f[b] / 2));
    Transform4x4Add(dst + (b >> 1) * 4 * s + (b & 1) * 4, s, r0, WidenHi16(lo[b]),
                    WidenLo16(hi[b]), WidenHi16(hi[b]));
  }
  sse2::ClearCoeffs<64>(coeffs);
}

}  // namespace nqmvr::h264k
