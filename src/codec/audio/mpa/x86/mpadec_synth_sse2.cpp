// SSE2 forms of the synthesis window sum and of the rounding to samples.
// Window sum: four outputs of a run per vector, two blocks of four outputs
// of all four runs at a time; each lane starts at zero and adds its eight
// products in ring order, as the portable form does.
#include <emmintrin.h>

#include "codec/audio/mpa/mpadec_routines.h"

namespace nqmvr {

void MPADEC_windowSum_sse2(const float (*ring)[32], int32_t offset, float* sums) {
  const MpadecSynthWindow& g = gMpadecSynthWindow;
  alignas(16) float evenFwd[16], evenRev[16], oddRev[16], oddFwd[16];
  for (int b = 0; b < 16; b += 8) {
    __m128 ef0 = _mm_setzero_ps(), er0 = ef0, or0 = ef0, of0 = ef0;
    __m128 ef1 = ef0, er1 = ef0, or1 = ef0, of1 = ef0;
    for (int i = 0; i < 8; ++i) {
      const float* x0 = ring[(offset + 2 * i) & 15] + b;
      const float* x1 = ring[(offset + 2 * i + 1) & 15] + b;
      const __m128 e0 = _mm_loadu_ps(x0 + 16), e1 = _mm_loadu_ps(x0 + 20);
      const __m128 r0 = _mm_loadu_ps(x1 + 1), r1 = _mm_loadu_ps(x1 + 5);
      const __m128 f0 = _mm_loadu_ps(x1), f1 = _mm_loadu_ps(x1 + 4);
      ef0 = _mm_add_ps(ef0, _mm_mul_ps(_mm_load_ps(&g.evenFwd[i][b]), e0));
      ef1 = _mm_add_ps(ef1, _mm_mul_ps(_mm_load_ps(&g.evenFwd[i][b + 4]), e1));
      er0 = _mm_add_ps(er0, _mm_mul_ps(_mm_load_ps(&g.evenRev[i][b]), e0));
      er1 = _mm_add_ps(er1, _mm_mul_ps(_mm_load_ps(&g.evenRev[i][b + 4]), e1));
      or0 = _mm_add_ps(or0, _mm_mul_ps(_mm_load_ps(&g.oddRev[i][b]), r0));
      or1 = _mm_add_ps(or1, _mm_mul_ps(_mm_load_ps(&g.oddRev[i][b + 4]), r1));
      of0 = _mm_add_ps(of0, _mm_mul_ps(_mm_load_ps(&g.oddFwd[i][b]), f0));
      of1 = _mm_add_ps(of1, _mm_mul_ps(_mm_load_ps(&g.oddFwd[i][b + 4]), f1));
    }
    _mm_store_ps(evenFwd + b, ef0);
    _mm_store_ps(evenFwd + b + 4, ef1);
    _mm_store_ps(evenRev + b, er0);
    _mm_store_ps(evenRev + b + 4, er1);
    _mm_store_ps(oddRev + b, or0);
    _mm_store_ps(oddRev + b + 4, or1);
    _mm_store_ps(oddFwd + b, of0);
    _mm_store_ps(oddFwd + b + 4, of1);
  }
  MPADEC_join_runs(evenFwd, evenRev, oddRev, oddFwd, sums);
}

// Rounding: min and max with the bound as first operand answer as the
// portable form's std::min and std::max do (a NaN passes through), the
// conversion truncates as the portable one does on x86, and the low 16 bits
// of each result are kept before packing, as the portable narrowing does.
void MPADEC_roundSamples_sse2(const float* sums, int16_t* samples) {
  const __m128 top = _mm_set1_ps(32767.0f), bottom = _mm_set1_ps(-32768.0f);
  const __m128 up = _mm_set1_ps(0.5f), down = _mm_set1_ps(-0.5f), zero = _mm_setzero_ps();
  for (int j = 0; j < 32; j += 8) {
    __m128i words[2];
    for (int h = 0; h < 2; ++h) {
      const __m128 c = _mm_max_ps(bottom, _mm_min_ps(top, _mm_loadu_ps(sums + j + 4 * h)));
      const __m128 positive = _mm_cmpge_ps(c, zero);
      const __m128 bias = _mm_or_ps(_mm_and_ps(positive, up), _mm_andnot_ps(positive, down));
      const __m128i v = _mm_cvttps_epi32(_mm_add_ps(c, bias));
      words[h] = _mm_srai_epi32(_mm_slli_epi32(v, 16), 16);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(samples + j), _mm_packs_epi32(words[0], words[1]));
  }
}

}  // namespace nqmvr
