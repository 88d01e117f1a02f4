// Portable inverse MLT, in the standard's saturating operators throughout.
#include "codec/audio/g7221/g7221_imlt.h"

#include <cstring>

#include "codec/audio/g7221/g7221_basic_ops.h"
#include "codec/audio/g7221/g7221_tables.h"
#include "common/routine_table.h"

namespace nqmvr {

using namespace g7221;

namespace {

constexpr int kButterflyStages = 5;  // 320 -> 32 sets of 10

// One stage of sum/difference butterflies over sets of `span` values: each
// input pair (lo, hi) gives lo + hi at the set's low end and lo - hi at its
// high end, walking inwards. The first stage adds the dither and halves.
void butterfly_stage(const int16_t* in, int16_t* out, int span, bool first, int& ditherPos) {
  for (int base = 0; base < kFrameLength; base += span) {
    int16_t* low = out + base;
    int16_t* high = out + base + span;
    while (low < high) {
      int16_t a = *in++;
      int16_t b = *in++;
      if (first) {
        int16_t s = add(a, kDctDither[ditherPos++]);
        *low++ = extract_l(L_shr(L_add(s, b), 1));
        int16_t d = add(a, kDctDither[ditherPos++]);
        *--high = extract_l(L_shr(L_add(d, -int32_t(b)), 1));
      } else {
        *low++ = add(a, b);
        *--high = add(a, negate(b));
      }
    }
  }
}

// One stage of rotation butterflies over sets of `span` values, with the
// stage's table of span / 2 (cos, -sin) pairs.
void rotation_stage(const int16_t* in, int16_t* out, int span, const int16_t* table) {
  for (int base = 0; base < kFrameLength; base += span) {
    const int16_t* inLow = in + base;
    const int16_t* inHigh = in + base + span / 2;
    int16_t* low = out + base;
    int16_t* high = out + base + span;
    const int16_t* t = table;
    while (low < high) {
      int16_t lowEven = *inLow++;
      int16_t lowOdd = *inLow++;
      int16_t highEven = *inHigh++;
      int16_t highOdd = *inHigh++;
      int16_t cosEven = t[0], msinEven = t[1], cosOdd = t[2], msinOdd = t[3];
      t += 4;
      int32_t sum = L_mac(L_mac(0, cosEven, lowEven), negate(msinEven), highEven);
      int16_t outLowEven = round16(L_shl(sum, 1));
      sum = L_mac(L_mac(0, msinEven, lowEven), cosEven, highEven);
      int16_t outHighEven = round16(L_shl(sum, 1));
      sum = L_mac(L_mac(0, cosOdd, lowOdd), msinOdd, highOdd);
      int16_t outLowOdd = round16(L_shl(sum, 1));
      sum = L_mac(L_mac(0, msinOdd, lowOdd), negate(cosOdd), highOdd);
      int16_t outHighOdd = round16(L_shl(sum, 1));
      *low++ = outLowEven;
      *--high = outHighEven;
      *low++ = outLowOdd;
      *--high = outHighOdd;
    }
  }
}

}  // namespace

void G7221_dct4_portable(const int16_t* in, int16_t* out) {
  int16_t bufA[kFrameLength];
  int16_t bufB[kFrameLength];
  int16_t core[kFrameLength];

  // Sum/difference stages: sets of 320, 160, 80, 40, 20.
  const int16_t* src = in;
  int16_t* dst = bufA;
  int ditherPos = 0;
  for (int stage = 0; stage < kButterflyStages; stage++) {
    butterfly_stage(src, dst, kFrameLength >> stage, stage == 0, ditherPos);
    src = dst;
    dst = (dst == bufA) ? bufB : bufA;
  }

  // 32 ten-point core transforms.
  for (int set = 0; set < kFrameLength; set += kCoreSize) {
    for (int k = 0; k < kCoreSize; k++) {
      int32_t sum = 0;
      for (int i = 0; i < kCoreSize; i++) sum = L_mac(sum, src[set + i], kDctCore[i][k]);
      core[set + k] = round16(sum);
    }
  }

  // Rotation stages: sets of 20, 40, 80, 160, 320; the last writes `out`.
  const int16_t* rsrc = core;
  int16_t* rdst = bufA;
  const int16_t* table = kDctRotation;
  for (int stage = kButterflyStages - 1; stage >= 0; stage--) {
    int span = kFrameLength >> stage;
    int16_t* target = stage == 0 ? out : rdst;
    rotation_stage(rsrc, target, span, table);
    table += span;  // span / 2 pairs of two words
    rsrc = target;
    rdst = (rdst == bufA) ? bufB : bufA;
  }

  for (int i = 0; i < kFrameLength; i++) out[i] = sat16(int32_t(out[i]) + kDctBias[i]);
}

void G7221_mag_shift_portable(int16_t* samples, int16_t magShift) {
  if (magShift > 0) {
    for (int i = 0; i < kFrameLength; i++) samples[i] = shr(samples[i], magShift);
  } else if (magShift < 0) {
    int16_t left = negate(magShift);
    for (int i = 0; i < kFrameLength; i++) samples[i] = shl(samples[i], left);
  }
}

void G7221_overlap_add(const int16_t* fresh, int16_t* oldSamples, int16_t* out) {
  const int16_t* w = kSynthesisWindow;
  for (int i = 0; i < kHalfFrame; i++) {
    int32_t sum = L_mac(0, w[i], fresh[kHalfFrame - 1 - i]);
    sum = L_mac(sum, w[kFrameLength - 1 - i], oldSamples[i]);
    out[i] = round16(L_shl(sum, 2));
  }
  for (int i = 0; i < kHalfFrame; i++) {
    int32_t sum = L_mac(0, w[kHalfFrame + i], fresh[i]);
    sum = L_mac(sum, negate(w[kHalfFrame - 1 - i]), oldSamples[kHalfFrame - 1 - i]);
    out[kHalfFrame + i] = round16(L_shl(sum, 2));
  }
  std::memcpy(oldSamples, fresh + kHalfFrame, kHalfFrame * sizeof(int16_t));
}

void G7221_imlt_portable(const int16_t* coefs, int16_t* oldSamples, int16_t* out,
                         int16_t magShift) {
  int16_t fresh[kFrameLength];
  G7221_dct4_portable(coefs, fresh);
  G7221_mag_shift_portable(fresh, magShift);
  G7221_overlap_add(fresh, oldSamples, out);
}

void G7221_fillRoutines(G7221Routines& routines, uint32_t features) {
  routines.G7221_imlt = G7221_imlt_portable;
#ifdef NQMVR_G7221_PACKED
  if (features & CPU_FEATURE_SSE) routines.G7221_imlt = G7221_imlt_sse;
#else
  (void)features;
#endif
}

const G7221Routines& G7221_routinesFor(uint32_t features) {
  return RoutinesFor<G7221Routines, G7221_fillRoutines>(features);
}

}  // namespace nqmvr
