// The processor probe: CPUID leaf 1. What the bits mean to the decoders is
// common/cpu_level.h's business.
#pragma once
#include <cstdint>

namespace nqmvr::platform {

// EDX of CPUID leaf 1; 0 on other processors or when the leaf is missing.
uint32_t ProbeCpuid1Edx();

}  // namespace nqmvr::platform
