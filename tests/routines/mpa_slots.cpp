// The MPEG audio decoder's synthesis window slot for the routine harness:
// rings of random DCT vectors (full-scale values, tiny ones, zeros of both
// signs, infinities and NaNs) at every ring offset, compared bit for bit.
// A NaN sum equals any NaN sum: which NaN an addition hands on depends on
// its operand order, and the rounding that follows maps every NaN alike.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <mutex>

#include "codec/audio/mpa/mpadec_context.h"
#include "routine_harness.h"

namespace nqmvr::routines {
namespace {

void Tables() {
  static std::once_flag once;
  std::call_once(once, [] { MPADEC_make_synth_tables(); });
}

float Value(Rng& rng, uint32_t kind) {
  const float unit = float(rng() % 2000001) / 1000000.0f - 1.0f;
  switch (kind) {
    case 0: return unit * 40000.0f;
    case 1: return unit * 1e-30f;
    case 2: return unit;
    default: {
      static const float kEdges[] = {0.0f, -0.0f, 1.0f, -1.0f, 3.0e38f, -3.0e38f,
                                     std::numeric_limits<float>::infinity(),
                                     std::numeric_limits<float>::quiet_NaN(), 1e-45f};
      return kEdges[rng() % 9];
    }
  }
}

void CompareWindowSum(mpadec_window_sum_fn* form, mpadec_window_sum_fn* ref, Rng& rng) {
  Tables();
  for (int t = 0; t < 4000; ++t) {
    float ring[16][32];
    const uint32_t kind = rng() % 8;  // the edge values in one ring of eight
    for (auto& row : ring)
      for (float& v : row) v = Value(rng, kind < 3 ? kind : kind == 7 ? 3 : 2);
    const int32_t offset = int32_t(t % 16);
    float a[32], b[32];
    form(ring, offset, a);
    ref(ring, offset, b);
    for (int j = 0; j < 32; ++j) {
      if (std::isnan(a[j]) && std::isnan(b[j])) continue;
      ASSERT_EQ(std::memcmp(&a[j], &b[j], sizeof(float)), 0)
          << "trial " << t << " kind " << kind << " sum " << j << ": " << a[j] << " " << b[j];
    }
  }
}

void CallWindowSum(mpadec_window_sum_fn* fn) {
  Tables();
  static float ring[16][32];
  static float sums[32];
  if (ring[1][1] == 0.0f)
    for (int i = 0; i < 16; ++i)
      for (int j = 0; j < 32; ++j) ring[i][j] = float((i * 31 + j * 17) % 200 - 100);
  fn(ring, 3, sums);
}

}  // namespace

std::vector<SlotCheck> MpaSlots() {
  return {Slot<MpadecRoutines, mpadec_window_sum_fn*>(
      "mpa", "MPADEC_windowSum", MPADEC_routinesFor, &MpadecRoutines::MPADEC_windowSum,
      CompareWindowSum, CallWindowSum)};
}

}  // namespace nqmvr::routines
