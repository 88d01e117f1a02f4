// The MPEG audio decoder's routine slots, on the library's one scheme
// (common/routine_table.h). The portable forms define the result; each SIMD
// form (x86/) equals its portable form bit for bit: the same floating-point
// operations on every value, in the same order.
#pragma once
#include <cstdint>

namespace nqmvr {

// The synthesis window over one channel's ring of 16 fast-DCT vectors (the
// newest at `offset`), into the 32 sums of the step before rounding.
#define mpadec_decl_window_sum_fn(name) \
  void(name)(const float (*ring)[32], int32_t offset, float* sums)

// A step of both channels at once (rings of the same offset): the window
// sums rounded as by the two forms below, as 32 interleaved pairs of
// little-endian 16-bit samples (left first) at pcm.
#define mpadec_decl_stereo_step_fn(name)                                                   \
  void(name)(const float (*ringLeft)[32], const float (*ringRight)[32], int32_t offset, \
             uint8_t* pcm)

// The 32 sums of a step to samples: clipped to 16 bits, then rounded half
// away from zero.
#define mpadec_decl_round_fn(name) void(name)(const float* sums, int16_t* samples)

// The fast 32-point DCT of a step's 32 subband samples into the ring slot:
// out[k] = sum over i of in[i] cos(pi (2i + 1) k / 64), by halving.
#define mpadec_decl_dct32_fn(name) void(name)(const float* in, float* out)

// The fast DCT of four steps at once: out[k] is the DCT of the 32 values at
// in + k * inStride.
#define mpadec_decl_dct32x4_fn(name) \
  void(name)(const float* in, int32_t inStride, float (*out)[32])

// The 36-point IMDCT of one subband's 18 lines x of a long block (or of a
// mixed block's long part), windowed by window[36]: out[i * outStride] gets
// the first half plus keep[i] (the previous granule's second half), store[i]
// the second half (i < 18).
#define mpadec_decl_imdct36_fn(name)                                                   \
  void(name)(const float* x, const float* window, const float* keep, float* out, \
             int32_t outStride, float* store)

// The same IMDCT for four neighbouring subbands at once, with the values of
// subband k (lane k) at x + 18 k, window[i][k], and keep, out and store
// rows of 32 by i: out[32 i + k] gets the first half plus keep[32 i + k],
// store[32 i + k] the second half.
#define mpadec_decl_imdct36x4_fn(name)                                                  \
  void(name)(const float* x, const float (*window)[4], const float* keep, float* out, \
             float* store)

// The three 12-point IMDCTs of a short-block subband (window w of its
// frequency f at x[3 f + w]), windowed and overlapped into the 36 values of
// a long one, for four neighbouring subbands at once, with keep, out and
// store laid out as for the long form.
#define mpadec_decl_imdct12x4_fn(name) \
  void(name)(const float* x, const float* keep, float* out, float* store)

typedef mpadec_decl_dct32_fn(mpadec_dct32_fn);
typedef mpadec_decl_imdct12x4_fn(mpadec_imdct12x4_fn);
typedef mpadec_decl_imdct36x4_fn(mpadec_imdct36x4_fn);
typedef mpadec_decl_dct32x4_fn(mpadec_dct32x4_fn);
typedef mpadec_decl_imdct36_fn(mpadec_imdct36_fn);
typedef mpadec_decl_window_sum_fn(mpadec_window_sum_fn);
typedef mpadec_decl_stereo_step_fn(mpadec_stereo_step_fn);
typedef mpadec_decl_round_fn(mpadec_round_fn);

struct MpadecRoutines {
  mpadec_imdct36_fn* MPADEC_imdct36;
  mpadec_imdct36x4_fn* MPADEC_imdct36x4;
  mpadec_imdct12x4_fn* MPADEC_imdct12x4;
  mpadec_dct32_fn* MPADEC_dct32;
  mpadec_dct32x4_fn* MPADEC_dct32x4;
  mpadec_window_sum_fn* MPADEC_windowSum;
  mpadec_stereo_step_fn* MPADEC_stereoStep;
  mpadec_round_fn* MPADEC_roundSamples;
};

// The portable forms, then the SSE2 forms where the features allow.
void MPADEC_fillRoutines(MpadecRoutines& routines, uint32_t features);
// The table of a feature set, built once per process and never rewritten.
const MpadecRoutines& MPADEC_routinesFor(uint32_t features);

mpadec_decl_imdct36_fn(MPADEC_imdct36_c);
mpadec_decl_imdct36_fn(MPADEC_imdct36_sse2);  // x86 builds only
mpadec_decl_imdct36x4_fn(MPADEC_imdct36x4_c);
mpadec_decl_imdct36x4_fn(MPADEC_imdct36x4_sse2);  // x86 builds only
mpadec_decl_imdct12x4_fn(MPADEC_imdct12x4_c);
mpadec_decl_imdct12x4_fn(MPADEC_imdct12x4_sse2);  // x86 builds only
mpadec_decl_dct32_fn(MPADEC_dct32_c);
mpadec_decl_dct32_fn(MPADEC_dct32_sse2);  // x86 builds only
mpadec_decl_dct32x4_fn(MPADEC_dct32x4_c);
mpadec_decl_dct32x4_fn(MPADEC_dct32x4_sse2);  // x86 builds only
mpadec_decl_window_sum_fn(MPADEC_windowSum_c);
mpadec_decl_window_sum_fn(MPADEC_windowSum_sse2);  // x86 builds only
mpadec_decl_stereo_step_fn(MPADEC_stereoStep_c);
mpadec_decl_stereo_step_fn(MPADEC_stereoStep_sse2);  // x86 builds only
mpadec_decl_round_fn(MPADEC_roundSamples_c);
mpadec_decl_round_fn(MPADEC_roundSamples_sse2);  // x86 builds only

// The window folded onto the 32 DCT values each step keeps. Output j of a
// step sums over the ring's even ages 2i: D[64i + j] times V[j] of that
// slot, and over odd ages 2i + 1: D[64i + 32 + j] times V[32 + j], where
// V unfolds from the slot's DCT values X as V[m] = X[16 + m] (m < 16), 0
// (m = 16), -X[48 - m] (m < 48), -X[m - 48]. The four tables cover the four
// runs of that map so that every loop reads X forwards:
//   evenFwd[i][t]:  X[16 + t] into output t
//   evenRev[i][t]:  X[16 + t] into output 32 - t (t >= 1)
//   oddRev[i][t]:   X[1 + t] into output 15 - t
//   oddFwd[i][t]:   X[t] into output 16 + t
// Filled by MPADEC_make_synth_tables.
struct MpadecSynthWindow {
  alignas(16) float evenFwd[8][16];
  alignas(16) float evenRev[8][16];
  alignas(16) float oddRev[8][16];
  alignas(16) float oddFwd[8][16];
};
extern MpadecSynthWindow gMpadecSynthWindow;

// 1 / (2 cos((2k + 1) pi / n)) for n = 64, 32, 16, 8, 4: the factors of the
// DCT's halving steps. Filled by MPADEC_make_synth_tables.
struct MpadecDctFactors {
  alignas(16) float c64[16];
  alignas(16) float c32[8];
  alignas(16) float c16[4];
  float c8[2];
  float c4[1];
  // The 31 factors above in that order, each repeated four times (for forms
  // that run four steps at once).
  alignas(16) float wide[31][4];
};
extern MpadecDctFactors gMpadecDctFactors;

// The 36-point IMDCT is an 18-point DCT-IV c of its input (y[i] = c[i + 9]
// for i < 9, y[17 - i] = -y[i], y[18 + i] = -c[8 - i], y[35 - i] = y[18 + i]).
// The DCT-IV is a DCT-III of v[k] = X[k] + X[k - 1] scaled by
// 1 / (2 cos((2n + 1) pi / 72)) (dct4Scale), and that DCT-III splits into a
// 9-point DCT-III of the even v (even9) and a 9-point DCT-IV of the odd v
// (odd9); rows are padded to 12 with zeros. Filled by MPADEC_layer3_init.
struct MpadecImdctTables {
  alignas(16) float even9[9][12];
  alignas(16) float odd9[9][12];
  alignas(16) float dct4Scale[18];
  // The tables above by [m][n] and [n], each value repeated four times (for
  // the form that runs four subbands at once).
  alignas(16) float even9Wide[9][9][4];
  alignas(16) float odd9Wide[9][9][4];
  alignas(16) float dct4ScaleWide[18][4];
  // The 12-point IMDCT by [k][i] for its 12 outputs, and the short window;
  // and both with each value repeated four times.
  alignas(16) float imdct12[6][12];
  alignas(16) float windowShort[12];
  alignas(16) float imdct12Wide[6][12][4];
  alignas(16) float windowShortWide[12][4];
};
extern MpadecImdctTables gMpadecImdct;

// The 32 sums from the four runs' 16 sums each.
inline void MPADEC_join_runs(const float* evenFwd, const float* evenRev, const float* oddRev,
                             const float* oddFwd, float* sums) {
  for (int j = 0; j < 16; ++j) sums[j] = evenFwd[j] + oddRev[15 - j];
  sums[16] = oddFwd[0];
  for (int j = 17; j < 32; ++j) sums[j] = evenRev[32 - j] + oddFwd[j - 16];
}

}  // namespace nqmvr
