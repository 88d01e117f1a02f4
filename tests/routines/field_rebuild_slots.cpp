// The field rebuild's line-filter slot for the routine harness.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "adapters/field_rebuild.h"
#include "routine_harness.h"

namespace nqmvr::routines {
namespace {

// Compares a line filter with its portable form on five random input lines, over short lengths and
// a full line, and asserts equal output. CallLine runs the filter once on constant full-length
// lines, and FieldRebuildSlots hands both functions to the harness as one slot.
void CompareLine(DeinterlaceLineFn form, DeinterlaceLineFn ref, Rng& rng) {
  for (int t = 0; t < 2000; ++t) {
    // Every length up to 70 (the steps and their remainders), and a full line.
    const uint32_t n = t % 71 == 70 ? 704 : uint32_t(t % 71);
    std::vector<uint8_t> lines[5];
    const uint32_t kind = rng() % 3;  // random, extremes only, smooth
    for (auto& l : lines) {
      // At length 0 a line may be empty, so a form must not read from it.
      l.resize(n + rng() % 4);
      if (kind == 2)
        rng.FillPlane(l);
      else
        for (uint8_t& b : l) b = kind ? uint8_t((rng() & 1) * 255) : rng.Sample();
    }
    // Output starts one byte in, which leaves 1 guard byte before it and 31 after; the whole
    // buffer is compared, so a write past n shows up.
    std::vector<uint8_t> a(n + 32, 0x3C), b = a;
    form(a.data() + 1, lines[0].data(), lines[1].data(), lines[2].data(), lines[3].data(),
         lines[4].data(), n);
    ref(b.data() + 1, lines[0].data(), lines[1].data(), lines[2].data(), lines[3].data(),
        lines[4].data(), n);
    ASSERT_EQ(a, b) << "length " << n;
  }
}

void CallLine(DeinterlaceLineFn fn) {
  static std::vector<uint8_t> f0(704, 10), f1(704, 200), g0(704, 0), g1(704, 255), g2(704, 30),
      out(704);
  fn(out.data(), f0.data(), f1.data(), g0.data(), g1.data(), g2.data(), 704);
}

}  // namespace

std::vector<SlotCheck> FieldRebuildSlots() {
  return {Slot<FieldRebuildRoutines, DeinterlaceLineFn>(
      "field_rebuild", "DeinterlaceLine", FieldRebuild_routinesFor,
      &FieldRebuildRoutines::DeinterlaceLine, CompareLine, CallLine)};
}

}  // namespace nqmvr::routines
