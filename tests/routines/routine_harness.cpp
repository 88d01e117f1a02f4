// Walks every slot of every decoder (kDecoders): for each distinct SIMD form
// that a feature set this machine has installs, the slot's compare against
// the portable form. `--bench` instead prints each form's time per call
// beside the portable form's.
#include "routine_harness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>

#include "common/cpu_level.h"

namespace nqmvr::routines {
namespace {

// One line per decoder.
const std::function<std::vector<SlotCheck>()> kDecoders[] = {
    H264vSlots,
    G7221Slots,
    FieldRebuildSlots,
    AvcSlots,
    Mpeg4Slots,
    JpegSlots,
    MpaSlots,
};

std::vector<SlotCheck> AllSlots() {
  std::vector<SlotCheck> all;
  for (const auto& decoder : kDecoders)
    for (SlotCheck& c : decoder()) all.push_back(std::move(c));
  return all;
}

// The feature sets, at most one per distinct form, whose form of the slot is
// not the portable one and which this machine can run.
std::vector<uint32_t> SimdFormSets(const SlotCheck& c) {
  const uint32_t have = CpuFeatures();
  std::vector<uint32_t> sets;
  std::vector<const void*> seen = {c.form(0)};
  for (uint32_t f = 1; f < kCpuFeatureSets; ++f) {
    if (f & ~have) continue;
    const void* form = c.form(f);
    if (std::find(seen.begin(), seen.end(), form) != seen.end()) continue;
    seen.push_back(form);
    sets.push_back(f);
  }
  return sets;
}

std::string SetName(uint32_t f) {
  std::string s;
  if (f & CPU_FEATURE_MMX) s += "MMX ";
  if (f & CPU_FEATURE_SSE) s += "SSE ";
  if (f & CPU_FEATURE_SSE2) s += "SSE2 ";
  if (!s.empty()) s.pop_back();
  return s.empty() ? "portable" : s;
}

class RoutineForms : public ::testing::TestWithParam<SlotCheck> {};

TEST_P(RoutineForms, EveryFormEqualsThePortableForm) {
  const SlotCheck& c = GetParam();
  ASSERT_NE(c.form(0), nullptr);
  for (uint32_t f = 0; f < kCpuFeatureSets; ++f) ASSERT_NE(c.form(f), nullptr) << SetName(f);
  for (uint32_t f : SimdFormSets(c)) {
    SCOPED_TRACE(SetName(f));
    Rng rng(20260 + f);
    c.compare(f, rng);
    if (HasFatalFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(AllDecoders, RoutineForms, ::testing::ValuesIn(AllSlots()),
                         [](const ::testing::TestParamInfo<SlotCheck>& p) {
                           return p.param.decoder + "_" + p.param.slot;
                         });

double NanosecondsPerCall(const SlotCheck& c, uint32_t features) {
  using Clock = std::chrono::steady_clock;
  for (int i = 0; i < 100; ++i) c.call(features);  // warm-up
  long calls = 0;
  const auto t0 = Clock::now();
  double elapsed = 0;
  do {
    for (int i = 0; i < 100; ++i) c.call(features);
    calls += 100;
    elapsed = std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
  } while (elapsed < 2e7);
  return elapsed / double(calls);
}

int Bench() {
  std::printf("%-40s %-14s %12s %12s %8s\n", "slot", "form", "ns/call", "portable", "speed-up");
  for (const SlotCheck& c : AllSlots()) {
    const std::string name = c.decoder + "." + c.slot;
    const double portable = NanosecondsPerCall(c, 0);
    const std::vector<uint32_t> sets = SimdFormSets(c);
    if (sets.empty())
      std::printf("%-40s %-14s %12.1f %12.1f %8s\n", name.c_str(), "portable", portable, portable,
                  "-");
    for (uint32_t f : sets) {
      const double t = NanosecondsPerCall(c, f);
      std::printf("%-40s %-14s %12.1f %12.1f %7.2fx\n", name.c_str(), SetName(f).c_str(), t,
                  portable, portable / t);
    }
  }
  return 0;
}

}  // namespace
}  // namespace nqmvr::routines

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--bench") == 0) return nqmvr::routines::Bench();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
