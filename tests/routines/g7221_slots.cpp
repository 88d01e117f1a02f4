// The G.722.1 inverse MLT slot for the routine harness. The packed form
// wraps where the portable form saturates (a left magnitude shift of a large
// sample, sums at the 16- or 32-bit limits); the inputs here stay inside the
// ranges where both are exact, as real frames do: coefficients up to the
// amplitudes the decoder produces, every magnitude shift from -1 to 9, the
// overlap carried from frame to frame, and all-zero frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "codec/audio/g7221/g7221_imlt.h"
#include "codec/audio/g7221/g7221_tables.h"
#include "routine_harness.h"

namespace nqmvr::routines {
namespace {

using g7221::kFrameLength;
using g7221::kHalfFrame;

void RandomCoefs(int16_t* c, int amplitude, Rng& rng) {
  for (int i = 0; i < kFrameLength; i++)
    c[i] = amplitude ? int16_t(int(rng() % (2 * amplitude + 1)) - amplitude) : int16_t(0);
}

void CompareImlt(G7221ImltFn form, G7221ImltFn ref, Rng& rng) {
  // Amplitudes that keep the shifted samples inside 16 bits for each shift.
  const struct {
    int amplitude;
    int16_t magShift;
  } cases[] = {{0, 0}, {1000, 0}, {1000, 3}, {30, 9}, {200, -1}, {1000, 1}, {1000, 2}, {8, 7}};
  int16_t oldP[kHalfFrame] = {}, oldS[kHalfFrame] = {};
  for (int round = 0; round < 50; round++) {
    for (const auto& c : cases) {
      int16_t coefs[kFrameLength];
      RandomCoefs(coefs, c.amplitude, rng);
      int16_t outP[kFrameLength], outS[kFrameLength];
      ref(coefs, oldP, outP, c.magShift);
      form(coefs, oldS, outS, c.magShift);
      ASSERT_TRUE(std::equal(outP, outP + kFrameLength, outS))
          << "amplitude " << c.amplitude << " shift " << c.magShift << " round " << round;
      ASSERT_TRUE(std::equal(oldP, oldP + kHalfFrame, oldS));
    }
  }
}

void CallImlt(G7221ImltFn fn) {
  static int16_t coefs[kFrameLength], old[kHalfFrame], out[kFrameLength];
  for (int i = 0; i < kFrameLength; i++) coefs[i] = int16_t((i * 37) % 2001 - 1000);
  fn(coefs, old, out, 1);
}

}  // namespace

std::vector<SlotCheck> G7221Slots() {
  return {Slot<G7221Routines, G7221ImltFn>("g7221", "G7221_imlt", G7221_routinesFor,
                                           &G7221Routines::G7221_imlt, CompareImlt, CallImlt)};
}

}  // namespace nqmvr::routines
