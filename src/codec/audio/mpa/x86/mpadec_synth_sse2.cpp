// SSE2 forms of the synthesis stages: the fast DCT, the window sum and the
// rounding to samples.
// Window sum: four outputs of a run per vector, two blocks of four outputs
// of all four runs at a time; each lane starts at zero and adds its eight
// products in ring order, as the portable form does; the join adds the same
// pairs in vectors.
#include <emmintrin.h>

#include "codec/audio/mpa/mpadec_routines.h"
#include "codec/shared/x86/sse2_block.h"

namespace nqmvr {
namespace {

inline __m128 Reverse(__m128 v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 1, 2, 3)); }

// (cur[1], cur[2], cur[3], next[0]).
inline __m128 Following(__m128 cur, __m128 next) {
  __m128 t = _mm_move_ss(cur, next);
  return _mm_shuffle_ps(t, t, _MM_SHUFFLE(0, 3, 2, 1));
}

inline __m128 SelectLanes(__m128 mask, __m128 ifSet, __m128 ifClear) {
  return _mm_or_ps(_mm_and_ps(mask, ifSet), _mm_andnot_ps(mask, ifClear));
}

inline __m128 LaneMask(int lane) {
  alignas(16) static const uint32_t kMasks[4][4] = {
      {~0u, 0, 0, 0}, {0, ~0u, 0, 0}, {0, 0, ~0u, 0}, {0, 0, 0, ~0u}};
  return _mm_load_ps(reinterpret_cast<const float*>(kMasks[lane]));
}

// The 4-point DCT of v: halves a = (v0 + v3, v1 + v2) and
// b = ((v0 - v3) c8[0], (v1 - v2) c8[1]), each through the 2-point DCT
// (x0 + x1, (x0 - x1) c4), then (ea0, eb0 + eb1, ea1, eb1).
[[gnu::always_inline]] inline __m128 Dct4(__m128 v) {
  const MpadecDctFactors& f = gMpadecDctFactors;
  const __m128 r = Reverse(v);
  const __m128 sum = _mm_add_ps(v, r);
  const __m128 diff = _mm_mul_ps(_mm_sub_ps(v, r), _mm_setr_ps(f.c8[0], f.c8[1], 0.0f, 0.0f));
  const __m128 p = _mm_movelh_ps(sum, diff);                     // a0 a1 b0 b1
  const __m128 q = _mm_shuffle_ps(p, p, _MM_SHUFFLE(2, 3, 0, 1));  // a1 a0 b1 b0
  const __m128 s2 = _mm_add_ps(p, q);                             // ea0 . eb0 .
  const __m128 d2 = _mm_mul_ps(_mm_sub_ps(p, q), _mm_set1_ps(f.c4[0]));  // ea1 . eb1 .
  const __m128 x = _mm_shuffle_ps(s2, d2, _MM_SHUFFLE(2, 0, 2, 0));  // ea0 eb0 ea1 eb1
  const __m128 odd = _mm_add_ps(_mm_shuffle_ps(s2, s2, _MM_SHUFFLE(2, 2, 2, 2)),
                                _mm_shuffle_ps(d2, d2, _MM_SHUFFLE(2, 2, 2, 2)));
  return SelectLanes(LaneMask(1), odd, x);
}

// The DCT of 4 V values held in V vectors, by halving as the portable form.
template <int V>
[[gnu::always_inline]] inline void DctVectors(const __m128* in, __m128* out) {
  constexpr int HV = V / 2;
  const MpadecDctFactors& f = gMpadecDctFactors;
  const float* c = V == 8 ? f.c64 : V == 4 ? f.c32 : f.c16;
  __m128 a[HV], b[HV], ea[HV], eb[HV];
  for (int j = 0; j < HV; ++j) {
    const __m128 r = Reverse(in[V - 1 - j]);
    a[j] = _mm_add_ps(in[j], r);
    b[j] = _mm_mul_ps(_mm_sub_ps(in[j], r), _mm_load_ps(c + 4 * j));
  }
  if constexpr (HV == 1) {
    ea[0] = Dct4(a[0]);
    eb[0] = Dct4(b[0]);
  } else {
    DctVectors<HV>(a, ea);
    DctVectors<HV>(b, eb);
  }
  // out[2k] = ea[k], out[2k + 1] = eb[k] + eb[k + 1], the last one eb alone.
  for (int j = 0; j < HV; ++j) {
    __m128 odd;
    if (j + 1 < HV) {
      odd = _mm_add_ps(eb[j], Following(eb[j], eb[j + 1]));
    } else {
      odd = SelectLanes(LaneMask(3), eb[j], _mm_add_ps(eb[j], Following(eb[j], eb[j])));
    }
    out[2 * j] = _mm_unpacklo_ps(ea[j], odd);
    out[2 * j + 1] = _mm_unpackhi_ps(ea[j], odd);
  }
}

// The portable DCT on four independent steps, one per lane: the same
// operations in the same order on every lane, with the factors broadcast.
template <int N>
[[gnu::always_inline]] inline void DctLanes(const __m128* in, __m128* out) {
  if constexpr (N == 1) {
    out[0] = in[0];
  } else {
    constexpr int H = N / 2;
    constexpr int first = N == 32 ? 0 : N == 16 ? 16 : N == 8 ? 24 : N == 4 ? 28 : 30;
    const float (*c)[4] = gMpadecDctFactors.wide + first;
    __m128 a[H], b[H], ea[H], eb[H];
#pragma GCC unroll 16
    for (int i = 0; i < H; ++i) {
      a[i] = _mm_add_ps(in[i], in[N - 1 - i]);
      b[i] = _mm_mul_ps(_mm_sub_ps(in[i], in[N - 1 - i]), _mm_load_ps(c[i]));
    }
    DctLanes<H>(a, ea);
    DctLanes<H>(b, eb);
#pragma GCC unroll 16
    for (int k = 0; k < H - 1; ++k) {
      out[2 * k] = ea[k];
      out[2 * k + 1] = _mm_add_ps(eb[k], eb[k + 1]);
    }
    out[N - 2] = ea[H - 1];
    out[N - 1] = eb[H - 1];
  }
}

// The join: sums[j] = evenFwd[j] + oddRev[15 - j] (j < 16), sums[16] =
// oddFwd[0], sums[16 + m] = evenRev[16 - m] + oddFwd[m] (m >= 1).
[[gnu::always_inline]] inline void JoinRuns(const __m128* ef, const __m128* er, const __m128* orv,
                                           const __m128* of, __m128* sums) {
  for (int q = 0; q < 4; ++q) sums[q] = _mm_add_ps(ef[q], Reverse(orv[3 - q]));
  for (int q = 0; q < 4; ++q) {
    // evenRev[16 - 4q - t] for t = 0..3: (er[4 - q][0], er[3 - q][3], er[3 - q][2], er[3 - q][1]).
    const __m128 hi = Reverse(er[3 - q]);  // er[3 - q][3], [2], [1], [0]
    const __m128 lo = q == 0 ? _mm_setzero_ps() : er[4 - q];
    // (lo[0], hi[0], hi[1], hi[2])
    const __m128 shifted = _mm_shuffle_ps(_mm_unpacklo_ps(lo, hi), hi, _MM_SHUFFLE(2, 1, 1, 0));
    __m128 v = _mm_add_ps(shifted, of[q]);
    if (q == 0) v = _mm_move_ss(v, of[0]);
    sums[4 + q] = v;
  }
}

// Rounding: min and max with the bound as first operand answer as the
// portable form's std::min and std::max do (a NaN passes through), the
// conversion truncates as the portable one does on x86, and the low 16 bits
// of each result are kept before packing, as the portable narrowing does.
// The half takes the sign of the clipped value: only -0 and NaNs get
// another one than the portable form gives them, and both still make 0
// (-0 - 0.5 truncates to 0; a NaN stays a NaN).
[[gnu::always_inline]] inline __m128i RoundWords(__m128 a, __m128 b) {
  const __m128 top = _mm_set1_ps(32767.0f), bottom = _mm_set1_ps(-32768.0f);
  const __m128 half = _mm_set1_ps(0.5f), sign = _mm_set1_ps(-0.0f);
  __m128i words[2];
  const __m128 in[2] = {a, b};
  for (int h = 0; h < 2; ++h) {
    const __m128 c = _mm_max_ps(bottom, _mm_min_ps(top, in[h]));
    const __m128 bias = _mm_or_ps(_mm_and_ps(c, sign), half);
    const __m128i v = _mm_cvttps_epi32(_mm_add_ps(c, bias));
    words[h] = _mm_srai_epi32(_mm_slli_epi32(v, 16), 16);
  }
  return _mm_packs_epi32(words[0], words[1]);
}

}  // namespace

NQMVR_SSE2_ENTRY void MPADEC_dct32x4_sse2(const float* in, int32_t inStride, float (*out)[32]) {
  __m128 v[32], r[32];
#pragma GCC unroll 8
  for (int j = 0; j < 32; j += 4) {
    v[j] = _mm_loadu_ps(in + j);
    v[j + 1] = _mm_loadu_ps(in + inStride + j);
    v[j + 2] = _mm_loadu_ps(in + 2 * inStride + j);
    v[j + 3] = _mm_loadu_ps(in + 3 * inStride + j);
    _MM_TRANSPOSE4_PS(v[j], v[j + 1], v[j + 2], v[j + 3]);
  }
  DctLanes<32>(v, r);
#pragma GCC unroll 8
  for (int j = 0; j < 32; j += 4) {
    _MM_TRANSPOSE4_PS(r[j], r[j + 1], r[j + 2], r[j + 3]);
    for (int k = 0; k < 4; ++k) _mm_storeu_ps(out[k] + j, r[j + k]);
  }
}

void MPADEC_dct32_sse2(const float* in, float* out) {
  __m128 v[8], r[8];
  for (int j = 0; j < 8; ++j) v[j] = _mm_loadu_ps(in + 4 * j);
  DctVectors<8>(v, r);
  for (int j = 0; j < 8; ++j) _mm_storeu_ps(out + 4 * j, r[j]);
}

void MPADEC_windowSum_sse2(const float (*ring)[32], int32_t offset, float* sums) {
  const MpadecSynthWindow& g = gMpadecSynthWindow;
  // The four runs' sums, four outputs a vector: ef[q] holds outputs 4q to 4q + 3.
  __m128 ef[4], er[4], orv[4], of[4];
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
    const int q = b / 4;
    ef[q] = ef0;
    ef[q + 1] = ef1;
    er[q] = er0;
    er[q + 1] = er1;
    orv[q] = or0;
    orv[q + 1] = or1;
    of[q] = of0;
    of[q + 1] = of1;
  }
  __m128 joined[8];
  JoinRuns(ef, er, orv, of, joined);
  for (int q = 0; q < 8; ++q) _mm_storeu_ps(sums + 4 * q, joined[q]);
}

// Both channels: four outputs of each run at a time, so that each window
// vector loaded serves both rings; the sums are rounded and interleaved in
// registers.
NQMVR_SSE2_ENTRY void MPADEC_stereoStep_sse2(const float (*ringLeft)[32],
                                             const float (*ringRight)[32], int32_t offset,
                                             uint8_t* pcm) {
  const MpadecSynthWindow& g = gMpadecSynthWindow;
  __m128 ef[2][4], er[2][4], orv[2][4], of[2][4];
  for (int q = 0; q < 4; ++q) {
    const int b = 4 * q;
    __m128 efL = _mm_setzero_ps(), erL = efL, orL = efL, ofL = efL;
    __m128 efR = efL, erR = efL, orR = efL, ofR = efL;
    for (int i = 0; i < 8; ++i) {
      const int even = (offset + 2 * i) & 15, odd = (offset + 2 * i + 1) & 15;
      const __m128 wef = _mm_load_ps(&g.evenFwd[i][b]), wer = _mm_load_ps(&g.evenRev[i][b]);
      const __m128 wor = _mm_load_ps(&g.oddRev[i][b]), wof = _mm_load_ps(&g.oddFwd[i][b]);
      const __m128 eL = _mm_loadu_ps(ringLeft[even] + b + 16);
      const __m128 eR = _mm_loadu_ps(ringRight[even] + b + 16);
      efL = _mm_add_ps(efL, _mm_mul_ps(wef, eL));
      efR = _mm_add_ps(efR, _mm_mul_ps(wef, eR));
      erL = _mm_add_ps(erL, _mm_mul_ps(wer, eL));
      erR = _mm_add_ps(erR, _mm_mul_ps(wer, eR));
      orL = _mm_add_ps(orL, _mm_mul_ps(wor, _mm_loadu_ps(ringLeft[odd] + b + 1)));
      orR = _mm_add_ps(orR, _mm_mul_ps(wor, _mm_loadu_ps(ringRight[odd] + b + 1)));
      ofL = _mm_add_ps(ofL, _mm_mul_ps(wof, _mm_loadu_ps(ringLeft[odd] + b)));
      ofR = _mm_add_ps(ofR, _mm_mul_ps(wof, _mm_loadu_ps(ringRight[odd] + b)));
    }
    ef[0][q] = efL;
    er[0][q] = erL;
    orv[0][q] = orL;
    of[0][q] = ofL;
    ef[1][q] = efR;
    er[1][q] = erR;
    orv[1][q] = orR;
    of[1][q] = ofR;
  }
  __m128 left[8], right[8];
  JoinRuns(ef[0], er[0], orv[0], of[0], left);
  JoinRuns(ef[1], er[1], orv[1], of[1], right);
  for (int q = 0; q < 8; q += 2) {
    const __m128i l = RoundWords(left[q], left[q + 1]), r = RoundWords(right[q], right[q + 1]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pcm + 16 * q), _mm_unpacklo_epi16(l, r));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pcm + 16 * q + 16), _mm_unpackhi_epi16(l, r));
  }
}

void MPADEC_roundSamples_sse2(const float* sums, int16_t* samples) {
  for (int j = 0; j < 32; j += 8)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(samples + j),
                     RoundWords(_mm_loadu_ps(sums + j), _mm_loadu_ps(sums + j + 4)));
}

}  // namespace nqmvr
