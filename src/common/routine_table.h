// The one routine-slot scheme of the library's decoders.
//
// A decoder declares each slot's signature once, as a <codec>_decl_*_fn(name)
// macro, and gathers its slots in a table struct of function pointers. One
// fill function writes the table for a set of processor features: the
// portable forms (suffix _c) into every slot first, then the SIMD forms of
// each level (_mmx, _sse, _sse2, in that order) that the features allow, a
// later level replacing what an earlier one put there.
//
// RoutinesFor builds one table per feature set, once per process, at the
// first call (thread-safe), and never writes them again: a decoder keeps a
// pointer to its table in its context, chosen at creation from CpuFeatures(),
// so instances created under different forced features keep their forms and
// nothing is rewritten while any instance decodes.
#pragma once
#include <array>
#include <cstdint>

#include "common/cpu_level.h"

namespace nqmvr {

template <class Table, void (*Fill)(Table& table, uint32_t features)>
const Table& RoutinesFor(uint32_t features) {
  static const std::array<Table, kCpuFeatureSets> tables = [] {
    std::array<Table, kCpuFeatureSets> t{};
    for (uint32_t f = 0; f < kCpuFeatureSets; ++f) Fill(t[f], f);
    return t;
  }();
  return tables[features & CPU_FEATURES_ALL];
}

// True when the build holds x86 SIMD forms (the _mmx/_sse/_sse2 files).
#if defined(__i386__) || defined(__x86_64__) || defined(_M_IX86) || defined(_M_X64)
#define NQMVR_X86_FORMS 1
#endif

}  // namespace nqmvr
