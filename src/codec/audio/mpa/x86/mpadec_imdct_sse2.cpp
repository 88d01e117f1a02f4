// SSE2 forms of the long-block IMDCT with its window and overlap: one
// subband at a time, and four subbands at once, one per lane (the portable
// operations on every lane, the table values broadcast).
// One subband: Each value
// takes the portable form's operations in its order: the nine-term sums of
// the two 9-point halves start at zero and add their products by m, the
// DCT-IV values c are (e + o) and (e - o) times their scale, and a negated
// c times the window is the negated product (negation and rounding commute).
#include <emmintrin.h>

#include "codec/audio/mpa/mpadec_routines.h"
#include "codec/shared/x86/sse2_block.h"

namespace nqmvr {
namespace {

inline __m128 Reverse(__m128 v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 1, 2, 3)); }

inline __m128 Negate(__m128 v) { return _mm_xor_ps(v, _mm_set1_ps(-0.0f)); }

// Line i of the four subbands at x, 18 apart, into X[i].
[[gnu::always_inline]] inline void LoadLines(const float* x, __m128* X) {
#pragma GCC unroll 4
  for (int i = 0; i < 16; i += 4) {
    X[i] = _mm_loadu_ps(x + i);
    X[i + 1] = _mm_loadu_ps(x + 18 + i);
    X[i + 2] = _mm_loadu_ps(x + 36 + i);
    X[i + 3] = _mm_loadu_ps(x + 54 + i);
    _MM_TRANSPOSE4_PS(X[i], X[i + 1], X[i + 2], X[i + 3]);
  }
  const auto pair = [&](int k) {
    return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(x + 18 * k + 16)));
  };
  const __m128 ab = _mm_unpacklo_ps(pair(0), pair(1)), cd = _mm_unpacklo_ps(pair(2), pair(3));
  X[16] = _mm_movelh_ps(ab, cd);
  X[17] = _mm_movehl_ps(cd, ab);
}

}  // namespace

void MPADEC_imdct36_sse2(const float* x, const float* window, const float* keep, float* out,
                         int32_t outStride, float* store) {
  const MpadecImdctTables& t = gMpadecImdct;
  alignas(16) float v[20];
  v[0] = x[0];
  for (int k = 1; k < 17; k += 4)
    _mm_storeu_ps(v + k, _mm_add_ps(_mm_loadu_ps(x + k), _mm_loadu_ps(x + k - 1)));
  v[17] = x[17] + x[16];

  __m128 e0 = _mm_setzero_ps(), e1 = e0, e2 = e0, o0 = e0, o1 = e0, o2 = e0;
  for (int m = 0; m < 9; ++m) {
    const __m128 ve = _mm_set1_ps(v[2 * m]), vo = _mm_set1_ps(v[2 * m + 1]);
    e0 = _mm_add_ps(e0, _mm_mul_ps(ve, _mm_load_ps(t.even9[m])));
    e1 = _mm_add_ps(e1, _mm_mul_ps(ve, _mm_load_ps(t.even9[m] + 4)));
    e2 = _mm_add_ps(e2, _mm_mul_ps(ve, _mm_load_ps(t.even9[m] + 8)));
    o0 = _mm_add_ps(o0, _mm_mul_ps(vo, _mm_load_ps(t.odd9[m])));
    o1 = _mm_add_ps(o1, _mm_mul_ps(vo, _mm_load_ps(t.odd9[m] + 4)));
    o2 = _mm_add_ps(o2, _mm_mul_ps(vo, _mm_load_ps(t.odd9[m] + 8)));
  }
  const float* s = t.dct4Scale;
  // q[n] = c[n] = (e + o) s[n]; r[n] = c[17 - n] = (e - o) s[17 - n] (n < 9).
  const __m128 q0 = _mm_mul_ps(_mm_add_ps(e0, o0), _mm_load_ps(s));
  const __m128 q1 = _mm_mul_ps(_mm_add_ps(e1, o1), _mm_load_ps(s + 4));
  const __m128 q2 = _mm_mul_ps(_mm_add_ps(e2, o2), _mm_set_ss(s[8]));
  const __m128 r0 = _mm_mul_ps(_mm_sub_ps(e0, o0), Reverse(_mm_loadu_ps(s + 14)));
  const __m128 r1 = _mm_mul_ps(_mm_sub_ps(e1, o1), Reverse(_mm_loadu_ps(s + 10)));
  const __m128 r2 = _mm_mul_ps(_mm_sub_ps(e2, o2), _mm_set_ss(s[9]));

  // First half: z[i] = r[8 - i] w[i] (i < 9), z[9 + j] = -r[j] w[9 + j].
  alignas(16) float z[20];
  _mm_store_ss(z, _mm_mul_ss(r2, _mm_load_ss(window)));
  _mm_storeu_ps(z + 1, _mm_mul_ps(Reverse(r1), _mm_loadu_ps(window + 1)));
  _mm_storeu_ps(z + 5, _mm_mul_ps(Reverse(r0), _mm_loadu_ps(window + 5)));
  _mm_storeu_ps(z + 9, Negate(_mm_mul_ps(r0, _mm_loadu_ps(window + 9))));
  _mm_storeu_ps(z + 13, Negate(_mm_mul_ps(r1, _mm_loadu_ps(window + 13))));
  _mm_store_ss(z + 17, Negate(_mm_mul_ss(r2, _mm_load_ss(window + 17))));
  for (int i = 1; i < 17; i += 4)
    _mm_storeu_ps(z + i, _mm_add_ps(_mm_loadu_ps(z + i), _mm_loadu_ps(keep + i)));
  z[0] += keep[0];
  z[17] += keep[17];
  for (int i = 0; i < 18; ++i) out[i * outStride] = z[i];

  // Second half: store[i] = z[18 + i] = -q[8 - i] w[18 + i] (i < 9),
  // store[9 + j] = -q[j] w[27 + j].
  _mm_store_ss(store, Negate(_mm_mul_ss(q2, _mm_load_ss(window + 18))));
  _mm_storeu_ps(store + 1, Negate(_mm_mul_ps(Reverse(q1), _mm_loadu_ps(window + 19))));
  _mm_storeu_ps(store + 5, Negate(_mm_mul_ps(Reverse(q0), _mm_loadu_ps(window + 23))));
  _mm_storeu_ps(store + 9, Negate(_mm_mul_ps(q0, _mm_loadu_ps(window + 27))));
  _mm_storeu_ps(store + 13, Negate(_mm_mul_ps(q1, _mm_loadu_ps(window + 31))));
  _mm_store_ss(store + 17, Negate(_mm_mul_ss(q2, _mm_load_ss(window + 35))));
}

NQMVR_SSE2_ENTRY void MPADEC_imdct36x4_sse2(const float* x, const float (*window)[4],
                                            const float* keep, float* out, float* store) {
  const MpadecImdctTables& t = gMpadecImdct;
  __m128 X[18];
  LoadLines(x, X);
  __m128 v[18];
  v[0] = X[0];
#pragma GCC unroll 17
  for (int k = 1; k < 18; ++k) v[k] = _mm_add_ps(X[k], X[k - 1]);

  __m128 c[18];
#pragma GCC unroll 9
  for (int n = 0; n < 9; ++n) {
    __m128 e = _mm_setzero_ps(), o = e;
#pragma GCC unroll 9
    for (int m = 0; m < 9; ++m) {
      e = _mm_add_ps(e, _mm_mul_ps(v[2 * m], _mm_load_ps(t.even9Wide[m][n])));
      o = _mm_add_ps(o, _mm_mul_ps(v[2 * m + 1], _mm_load_ps(t.odd9Wide[m][n])));
    }
    c[n] = _mm_mul_ps(_mm_add_ps(e, o), _mm_load_ps(t.dct4ScaleWide[n]));
    c[17 - n] = _mm_mul_ps(_mm_sub_ps(e, o), _mm_load_ps(t.dct4ScaleWide[17 - n]));
  }
  // y[i] = c[i + 9], y[17 - i] = -c[i + 9], y[18 + i] = y[35 - i] = -c[8 - i].
  __m128 y[36];
#pragma GCC unroll 9
  for (int i = 0; i < 9; ++i) {
    y[i] = c[i + 9];
    y[17 - i] = Negate(c[i + 9]);
    y[18 + i] = Negate(c[8 - i]);
    y[35 - i] = y[18 + i];
  }
#pragma GCC unroll 18
  for (int i = 0; i < 18; ++i) {
    const __m128 z = _mm_mul_ps(y[i], _mm_load_ps(window[i]));
    _mm_storeu_ps(out + 32 * i, _mm_add_ps(z, _mm_loadu_ps(keep + 32 * i)));
    _mm_storeu_ps(store + 32 * i, _mm_mul_ps(y[18 + i], _mm_load_ps(window[18 + i])));
  }
}

// Short blocks: each lane's values start at zero and add their products in
// the portable order (by k for each window's outputs, then window by window
// into the overlapped 36).
NQMVR_SSE2_ENTRY void MPADEC_imdct12x4_sse2(const float* x, const float* keep, float* out,
                                            float* store) {
  const MpadecImdctTables& t = gMpadecImdct;
  __m128 X[18];
  LoadLines(x, X);
  __m128 z[30];
#pragma GCC unroll 30
  for (int i = 0; i < 30; ++i) z[i] = _mm_setzero_ps();
#pragma GCC unroll 3
  for (int w = 0; w < 3; ++w) {
    __m128 y[12];
#pragma GCC unroll 12
    for (int i = 0; i < 12; ++i) y[i] = _mm_setzero_ps();
#pragma GCC unroll 6
    for (int k = 0; k < 6; ++k) {
      const __m128 xk = X[3 * k + w];
#pragma GCC unroll 12
      for (int i = 0; i < 12; ++i) y[i] = _mm_add_ps(y[i], _mm_mul_ps(xk, _mm_load_ps(t.imdct12Wide[k][i])));
    }
#pragma GCC unroll 12
    for (int i = 0; i < 12; ++i)
      z[6 + 6 * w + i] = _mm_add_ps(z[6 + 6 * w + i], _mm_mul_ps(y[i], _mm_load_ps(t.windowShortWide[i])));
  }
#pragma GCC unroll 18
  for (int i = 0; i < 18; ++i) {
    _mm_storeu_ps(out + 32 * i, _mm_add_ps(z[i], _mm_loadu_ps(keep + 32 * i)));
    _mm_storeu_ps(store + 32 * i, i < 12 ? z[18 + i] : _mm_setzero_ps());
  }
}

}  // namespace nqmvr
