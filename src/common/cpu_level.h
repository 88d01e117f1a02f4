// The one processor vocabulary of the library: the feature bits every
// decoder chooses its routine forms by (MMX, SSE, SSE2, each tested on its
// own), the level word the framework passes to its video decoders, and the
// forced feature set through which tests run every form.
#pragma once
#include <cstdint>

#include "common/decoder_params.h"

namespace nqmvr {

inline constexpr uint32_t CPU_FEATURE_MMX = 1;   // CPUID leaf 1, EDX bit 23
inline constexpr uint32_t CPU_FEATURE_SSE = 2;   // EDX bit 25
inline constexpr uint32_t CPU_FEATURE_SSE2 = 4;  // EDX bit 26
inline constexpr uint32_t CPU_FEATURES_ALL = 7;
// Distinct feature sets, for tables kept per set.
inline constexpr uint32_t kCpuFeatureSets = CPU_FEATURES_ALL + 1;

// The processor's features, or the set forced by ForceCpuFeatures.
uint32_t CpuFeatures();

// Test hook: CpuFeatures answers `features` (masked to CPU_FEATURES_ALL)
// from now on; a negative value restores the probe.
void ForceCpuFeatures(int32_t features);

// The features a level word (CPU_LEVEL_*) stands for; 0 for any other word.
constexpr uint32_t CpuFeaturesOfLevel(uint32_t level) {
  switch (level) {
    case CPU_LEVEL_SSE2: return CPU_FEATURES_ALL;
    case CPU_LEVEL_SSE: return CPU_FEATURE_MMX | CPU_FEATURE_SSE;
    case CPU_LEVEL_MMX: return CPU_FEATURE_MMX;
    default: return 0;
  }
}

// With flags -1 the features are read with CpuFeatures first. Writes the
// level of the highest feature present (SSE2 0x10003, SSE 0x10002, MMX
// 0x10001); with no feature nothing is written. Answers the flags used.
inline uint32_t GetCpuLevel(int32_t flags, uint32_t* level) {
  uint32_t f = flags == -1 ? CpuFeatures() : uint32_t(flags);
  if (level) {
    if (f & CPU_FEATURE_SSE2)
      *level = CPU_LEVEL_SSE2;
    else if (f & CPU_FEATURE_SSE)
      *level = CPU_LEVEL_SSE;
    else if (f & CPU_FEATURE_MMX)
      *level = CPU_LEVEL_MMX;
  }
  return f;
}

}  // namespace nqmvr
