// SSE2 form of the long-block IMDCT with its window and overlap. Each value
// takes the portable form's operations in its order: the nine-term sums of
// the two 9-point halves start at zero and add their products by m, the
// DCT-IV values c are (e + o) and (e - o) times their scale, and a negated
// c times the window is the negated product (negation and rounding commute).
#include <emmintrin.h>

#include "codec/audio/mpa/mpadec_routines.h"

namespace nqmvr {
namespace {

inline __m128 Reverse(__m128 v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 1, 2, 3)); }

inline __m128 Negate(__m128 v) { return _mm_xor_ps(v, _mm_set1_ps(-0.0f)); }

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

}  // namespace nqmvr
