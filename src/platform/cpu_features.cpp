#include "platform/cpu_features.h"

#if defined(__i386__) || defined(__x86_64__) || defined(_M_IX86) || defined(_M_X64)
#include <cpuid.h>
#define NQMVR_HAVE_CPUID 1
#endif

namespace nqmvr::platform {

uint32_t ProbeCpuid1Edx() {
#ifdef NQMVR_HAVE_CPUID
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  // __get_cpuid checks that leaf 1 exists before reading it.
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return 0;
  return edx;
#else
  return 0;
#endif
}

}  // namespace nqmvr::platform
