// The MPEG audio decoder's slots for the routine harness. IMDCT: random
// lines, overlaps and windows of the same kinds, at two output strides; the
// four-subband forms (long and short blocks) at random places in rows of
// 32, a window per lane for the long one. DCT:
// random steps as for the window sum, some ending in silence (zeros of both
// signs); the four-step form on four such steps of different kinds. Window sum: rings of random DCT vectors (full-scale values, tiny ones, zeros of both
// signs, infinities and NaNs) at every ring offset, compared bit for bit; the
// stereo step (window sums, rounding, interleaving) on two such rings.
// A NaN result equals any NaN result: which NaN an addition hands on depends on
// its operand order, and the rounding that follows maps every NaN alike.
// Rounding: the clip bounds, the halves on both sides of them, infinities
// and NaNs among random sums.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <mutex>

#include "codec/audio/mpa/mpadec_context.h"
#include "routine_harness.h"

namespace nqmvr::routines {
namespace {

void Tables() {
  static std::once_flag once;
  std::call_once(once, [] {
    MPADEC_make_synth_tables();
    MPADEC_layer3_init();
  });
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

// Two rings of different kinds at every offset, the samples compared byte
// for byte.
void CompareStereoStep(mpadec_stereo_step_fn* form, mpadec_stereo_step_fn* ref, Rng& rng) {
  Tables();
  for (int t = 0; t < 4000; ++t) {
    float rings[2][16][32];
    for (auto& ring : rings) {
      const uint32_t kind = rng() % 8;
      for (auto& row : ring)
        for (float& v : row) v = Value(rng, kind < 3 ? kind : kind == 7 ? 3 : 2);
    }
    const int32_t offset = int32_t(t % 16);
    uint8_t a[129], b[129];
    a[128] = b[128] = 0x5A;
    form(rings[0], rings[1], offset, a);
    ref(rings[0], rings[1], offset, b);
    ASSERT_EQ(std::memcmp(a, b, sizeof(a)), 0) << "trial " << t;
  }
}

void CallStereoStep(mpadec_stereo_step_fn* fn) {
  Tables();
  static float rings[2][16][32];
  static uint8_t pcm[128];
  if (rings[0][1][1] == 0.0f)
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < 16; ++i)
        for (int j = 0; j < 32; ++j) rings[c][i][j] = float((i * 31 + j * 17 + c * 7) % 200 - 100);
  fn(rings[0], rings[1], 3, pcm);
}

void CompareImdct(mpadec_imdct36_fn* form, mpadec_imdct36_fn* ref, Rng& rng) {
  Tables();
  for (int t = 0; t < 4000; ++t) {
    const uint32_t kind = rng() % 8;
    float x[18], window[36], keep[18];
    for (float& v : x) v = Value(rng, kind < 3 ? kind : kind == 7 ? 3 : 2);
    for (float& v : keep) v = Value(rng, kind < 3 ? kind : 2);
    // The decoder's windows are sines, ones and zeros; any values serve.
    for (int i = 0; i < 36; ++i) window[i] = t % 3 == 0 ? 1.0f : Value(rng, 2);
    float outA[18 * 3], outB[18 * 3], storeA[18], storeB[18];
    const int32_t stride = t % 2 ? 3 : 1;
    std::memset(outA, 0, sizeof(outA));
    std::memset(outB, 0, sizeof(outB));
    form(x, window, keep, outA, stride, storeA);
    ref(x, window, keep, outB, stride, storeB);
    for (int i = 0; i < 18 * 3; ++i) {
      if (std::isnan(outA[i]) && std::isnan(outB[i])) continue;
      ASSERT_EQ(std::memcmp(&outA[i], &outB[i], sizeof(float)), 0)
          << "trial " << t << " kind " << kind << " out " << i << ": " << outA[i] << " " << outB[i];
    }
    for (int i = 0; i < 18; ++i) {
      if (std::isnan(storeA[i]) && std::isnan(storeB[i])) continue;
      ASSERT_EQ(std::memcmp(&storeA[i], &storeB[i], sizeof(float)), 0)
          << "trial " << t << " kind " << kind << " store " << i;
    }
  }
}

// Four subbands of different kinds, each lane with a window of its own
// (where the form takes one), at random places in rows of 32 whose other
// values hold a pattern that must stay.
template <class Run>
void CompareFourSubbands(Rng& rng, Run form, Run ref) {
  Tables();
  for (int t = 0; t < 2000; ++t) {
    float x[4 * 18];
    alignas(16) float window[36][4];
    float keep[18 * 32];
    for (int k = 0; k < 4; ++k) {
      const uint32_t kind = rng() % 8;
      for (int i = 0; i < 18; ++i) x[18 * k + i] = Value(rng, kind < 3 ? kind : kind == 7 ? 3 : 2);
      for (int i = 0; i < 36; ++i) window[i][k] = t % 3 == 0 ? 1.0f : Value(rng, 2);
    }
    for (float& v : keep) v = Value(rng, rng() % 3);
    const int first = int(rng() % 29);  // the subband of lane 0
    float outA[18 * 32], outB[18 * 32], storeA[18 * 32], storeB[18 * 32];
    for (int i = 0; i < 18 * 32; ++i) outA[i] = outB[i] = storeA[i] = storeB[i] = float(i);
    form(x, window, keep + first, outA + first, storeA + first);
    ref(x, window, keep + first, outB + first, storeB + first);
    for (int i = 0; i < 18 * 32; ++i) {
      if (!(std::isnan(outA[i]) && std::isnan(outB[i]))) {
        ASSERT_EQ(std::memcmp(&outA[i], &outB[i], sizeof(float)), 0)
            << "trial " << t << " out " << i << ": " << outA[i] << " " << outB[i];
      }
      if (!(std::isnan(storeA[i]) && std::isnan(storeB[i]))) {
        ASSERT_EQ(std::memcmp(&storeA[i], &storeB[i], sizeof(float)), 0)
            << "trial " << t << " store " << i << ": " << storeA[i] << " " << storeB[i];
      }
    }
  }
}

void CompareImdct4(mpadec_imdct36x4_fn* form, mpadec_imdct36x4_fn* ref, Rng& rng) {
  CompareFourSubbands(rng, form, ref);
}

void CompareImdct12(mpadec_imdct12x4_fn* form, mpadec_imdct12x4_fn* ref, Rng& rng) {
  using Run = std::function<void(const float*, const float (*)[4], const float*, float*, float*)>;
  auto bind = [](mpadec_imdct12x4_fn* fn) -> Run {
    return [fn](const float* x, const float (*)[4], const float* keep, float* out, float* store) {
      fn(x, keep, out, store);
    };
  };
  CompareFourSubbands<Run>(rng, bind(form), bind(ref));
}

void CallImdct12(mpadec_imdct12x4_fn* fn) {
  Tables();
  static float x[4 * 18], keep[18 * 32], out[18 * 32], store[18 * 32];
  for (int i = 0; i < 4 * 18; ++i) x[i] = float((i * 37) % 19 - 9) * 1000.0f;
  fn(x, keep, out, store);
}

void CallImdct4(mpadec_imdct36x4_fn* fn) {
  Tables();
  alignas(16) static float window[36][4];
  static float x[4 * 18], keep[18 * 32], out[18 * 32], store[18 * 32];
  for (int i = 0; i < 36; ++i)
    for (float& w : window[i]) w = float(i % 7) * 0.125f;
  for (int i = 0; i < 4 * 18; ++i) x[i] = float((i * 37) % 19 - 9) * 1000.0f;
  fn(x, window, keep, out, store);
}

void CallImdct(mpadec_imdct36_fn* fn) {
  Tables();
  static float x[18], window[36], keep[18], out[18 * 32], store[18];
  for (int i = 0; i < 36; ++i) window[i] = float(i % 7) * 0.125f;
  for (int i = 0; i < 18; ++i) x[i] = float((i * 37) % 19 - 9) * 1000.0f;
  fn(x, window, keep, out, 32, store);
}

void CompareDct(mpadec_dct32_fn* form, mpadec_dct32_fn* ref, Rng& rng) {
  Tables();
  for (int t = 0; t < 4000; ++t) {
    float in[32];
    const uint32_t kind = rng() % 8;
    for (float& v : in) v = Value(rng, kind < 3 ? kind : kind == 7 ? 3 : 2);
    if (t % 5 == 0)  // a step of silence in some subbands
      for (int i = int(rng() % 32); i < 32; ++i) in[i] = (rng() & 1) ? 0.0f : -0.0f;
    float a[32], b[32];
    form(in, a);
    ref(in, b);
    for (int j = 0; j < 32; ++j) {
      if (std::isnan(a[j]) && std::isnan(b[j])) continue;
      ASSERT_EQ(std::memcmp(&a[j], &b[j], sizeof(float)), 0)
          << "trial " << t << " kind " << kind << " value " << j << ": " << a[j] << " " << b[j];
    }
  }
}

// Four steps of the kinds above, rows apart by a stride that leaves a gap
// between them (the form must read only the rows' 32 values).
void CompareDct4(mpadec_dct32x4_fn* form, mpadec_dct32x4_fn* ref, Rng& rng) {
  Tables();
  constexpr int32_t kStride = 37;
  for (int t = 0; t < 2000; ++t) {
    float in[4 * kStride];
    for (int k = 0; k < 4; ++k) {
      const uint32_t kind = rng() % 8;
      float* row = in + k * kStride;
      for (int i = 0; i < kStride; ++i) row[i] = Value(rng, kind < 3 ? kind : kind == 7 ? 3 : 2);
      if (rng() % 5 == 0)
        for (int i = int(rng() % 32); i < 32; ++i) row[i] = (rng() & 1) ? 0.0f : -0.0f;
    }
    float a[4][32], b[4][32];
    form(in, kStride, a);
    ref(in, kStride, b);
    for (int k = 0; k < 4; ++k)
      for (int j = 0; j < 32; ++j) {
        if (std::isnan(a[k][j]) && std::isnan(b[k][j])) continue;
        ASSERT_EQ(std::memcmp(&a[k][j], &b[k][j], sizeof(float)), 0)
            << "trial " << t << " step " << k << " value " << j << ": " << a[k][j] << " " << b[k][j];
      }
  }
}

void CallDct4(mpadec_dct32x4_fn* fn) {
  Tables();
  static float in[4 * 32], out[4][32];
  for (int j = 0; j < 4 * 32; ++j) in[j] = float((j * 37) % 64 - 32) * 100.0f;
  fn(in, 32, out);
}

void CallDct(mpadec_dct32_fn* fn) {
  Tables();
  static float in[32], out[32];
  for (int j = 0; j < 32; ++j) in[j] = float((j * 37) % 64 - 32) * 100.0f;
  fn(in, out);
}

void CompareRound(mpadec_round_fn* form, mpadec_round_fn* ref, Rng& rng) {
  static const float kEdges[] = {0.0f, -0.0f, 0.5f, -0.5f, 1.5f, -1.5f, 0.49999997f, -0.49999997f,
                                 32766.5f, 32767.0f, 32767.5f, 32768.0f, -32767.5f, -32768.0f,
                                 -32768.5f, -32769.0f, 3.0e38f, -3.0e38f,
                                 std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity(),
                                 std::numeric_limits<float>::quiet_NaN()};
  constexpr int kEdgeCount = int(sizeof(kEdges) / sizeof(kEdges[0]));
  for (int t = 0; t < 4000; ++t) {
    float sums[32];
    for (float& v : sums) {
      const uint32_t kind = rng() % 4;
      v = kind == 0   ? kEdges[rng() % kEdgeCount]
          : kind == 1 ? float(int(rng() % 65536) - 32768) + 0.5f
                      : Value(rng, kind == 2 ? 0 : 2) * (kind == 2 ? 1.0f : 3.0f);
    }
    int16_t a[32], b[32];
    form(sums, a);
    ref(sums, b);
    for (int j = 0; j < 32; ++j) ASSERT_EQ(a[j], b[j]) << "trial " << t << " value " << sums[j];
  }
}

void CallRound(mpadec_round_fn* fn) {
  static float sums[32];
  static int16_t samples[32];
  for (int j = 0; j < 32; ++j) sums[j] = float(j * 2100 - 33000) + 0.25f;
  fn(sums, samples);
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
  return {Slot<MpadecRoutines, mpadec_imdct36_fn*>("mpa", "MPADEC_imdct36", MPADEC_routinesFor,
                                                   &MpadecRoutines::MPADEC_imdct36, CompareImdct,
                                                   CallImdct),
          Slot<MpadecRoutines, mpadec_imdct36x4_fn*>("mpa", "MPADEC_imdct36x4", MPADEC_routinesFor,
                                                     &MpadecRoutines::MPADEC_imdct36x4,
                                                     CompareImdct4, CallImdct4),
          Slot<MpadecRoutines, mpadec_imdct12x4_fn*>("mpa", "MPADEC_imdct12x4", MPADEC_routinesFor,
                                                     &MpadecRoutines::MPADEC_imdct12x4,
                                                     CompareImdct12, CallImdct12),
          Slot<MpadecRoutines, mpadec_dct32_fn*>("mpa", "MPADEC_dct32", MPADEC_routinesFor,
                                                 &MpadecRoutines::MPADEC_dct32, CompareDct,
                                                 CallDct),
          Slot<MpadecRoutines, mpadec_dct32x4_fn*>("mpa", "MPADEC_dct32x4", MPADEC_routinesFor,
                                                   &MpadecRoutines::MPADEC_dct32x4, CompareDct4,
                                                   CallDct4),
          Slot<MpadecRoutines, mpadec_window_sum_fn*>(
      "mpa", "MPADEC_windowSum", MPADEC_routinesFor, &MpadecRoutines::MPADEC_windowSum,
      CompareWindowSum, CallWindowSum),
          Slot<MpadecRoutines, mpadec_stereo_step_fn*>(
              "mpa", "MPADEC_stereoStep", MPADEC_routinesFor, &MpadecRoutines::MPADEC_stereoStep,
              CompareStereoStep, CallStereoStep),
          Slot<MpadecRoutines, mpadec_round_fn*>("mpa", "MPADEC_roundSamples", MPADEC_routinesFor,
                                                 &MpadecRoutines::MPADEC_roundSamples,
                                                 CompareRound, CallRound)};
}

}  // namespace nqmvr::routines
