#include "common/cpu_level.h"

#include "platform/cpu_features.h"

namespace nqmvr {
namespace {

int32_t g_forced = -1;

uint32_t ProbeFeatures() {
  const uint32_t edx = platform::ProbeCpuid1Edx();
  uint32_t f = 0;
  if (edx & (1u << 23)) f |= CPU_FEATURE_MMX;
  if (edx & (1u << 25)) f |= CPU_FEATURE_SSE;
  if (edx & (1u << 26)) f |= CPU_FEATURE_SSE2;
  return f;
}

}  // namespace

uint32_t CpuFeatures() { return g_forced >= 0 ? uint32_t(g_forced) : ProbeFeatures(); }

void ForceCpuFeatures(int32_t features) {
  g_forced = features < 0 ? -1 : int32_t(uint32_t(features) & CPU_FEATURES_ALL);
}

}  // namespace nqmvr
