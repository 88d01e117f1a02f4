// G.722.1 inverse MLT: the 320-point DCT-IV, the magnitude shift and the
// windowed overlap-add with the previous frame's second half.
#pragma once
#include <cstdint>

namespace nqmvr {

// The inverse MLT's one routine slot, in the library's slot scheme
// (common/routine_table.h). coefs: 320 coefficients; oldSamples: the 160
// overlap samples (read and rewritten); out: 320 samples; magShift between
// -1 and 9.
#define g7221_decl_imlt_fn(name) \
  void(name)(const int16_t* coefs, int16_t* oldSamples, int16_t* out, int16_t magShift)

typedef g7221_decl_imlt_fn(g7221_imlt_fn);
using G7221ImltFn = g7221_imlt_fn*;

struct G7221Routines {
  G7221ImltFn G7221_imlt;
};

// The packed form when the set has SSE (no other feature counts), else the
// portable form.
void G7221_fillRoutines(G7221Routines& routines, uint32_t features);
// The table for a feature set, built once per process and never rewritten;
// a state keeps the one of its creation.
const G7221Routines& G7221_routinesFor(uint32_t features);

g7221_decl_imlt_fn(G7221_imlt_portable);
void G7221_dct4_portable(const int16_t* in, int16_t* out);
// The magnitude shift of the 320 new samples: right by magShift, or left by
// -magShift with saturation.
void G7221_mag_shift_portable(int16_t* samples, int16_t magShift);
// The windowed overlap-add of both forms: 320 output samples from the new
// samples and the 160 old ones, which then become the new second half.
void G7221_overlap_add(const int16_t* fresh, int16_t* oldSamples, int16_t* out);

#if defined(__i386__) || defined(__x86_64__)
#define NQMVR_G7221_PACKED 1
// The packed form (MMX with the SSE shuffle): four 16-bit lanes at a time,
// wrapping where the portable form saturates (see G7221_dct4_sse).
g7221_decl_imlt_fn(G7221_imlt_sse);
// As G7221_dct4_portable but for the packed arithmetic: the first stage's
// sums saturate to 16 bits before halving, core and rotation products are
// summed in 32 bits without saturation, a rotation sum is doubled only when
// strictly between -0x40000000 and 0x3FFFFFFF, and rounding wraps.
void G7221_dct4_sse(const int16_t* in, int16_t* out);
// As G7221_mag_shift_portable, but a left shift wraps.
void G7221_mag_shift_sse(int16_t* samples, int16_t magShift);
#endif

}  // namespace nqmvr
