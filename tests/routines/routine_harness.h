// The one harness for every routine slot of every decoder: each SIMD form the
// machine can run is checked against the slot's portable form on random
// inputs, bit for bit, and `test_routines --bench` times every form against
// the portable one.
//
// Adding a decoder's slots:
//   1. Write tests/routines/<decoder>_slots.cpp with a function answering its
//      std::vector<SlotCheck>, one Slot(...) per slot of its table: the
//      decoder's name, the slot's name, its table accessor (features ->
//      const Table&), the member, a compare(form, portable, rng) that runs
//      both on random inputs (edge values included) and ASSERTs equal output,
//      and a call(form) on a fixed input for the timing.
//   2. Declare that function below and add it to kDecoders in
//      routine_harness.cpp.
// Slots whose SIMD forms differ from the portable form by design name the
// inputs on which they agree in their compare (see g7221_slots.cpp).
#pragma once
#include <algorithm>
#include <cstdint>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace nqmvr::routines {

class Rng {
 public:
  explicit Rng(uint32_t seed) : gen_(seed) {}
  uint32_t operator()() { return gen_(); }
  uint8_t Sample() { return uint8_t(gen_()); }
  // Mostly smooth samples with occasional extremes (0, 255 and jumps), so
  // that every filter branch is taken.
  void FillPlane(std::vector<uint8_t>& p) {
    int v = int(gen_() % 256);
    for (uint8_t& s : p) {
      const uint32_t r = gen_() % 16;
      v = r == 0 ? int(gen_() % 256) : std::clamp(v + int(gen_() % 9) - 4, 0, 255);
      s = r == 1 ? 0 : r == 2 ? 255 : uint8_t(v);
    }
  }

 private:
  std::mt19937 gen_;
};

struct SlotCheck {
  std::string decoder;
  std::string slot;
  // The routine the table of a feature set holds in this slot.
  std::function<const void*(uint32_t features)> form;
  // Runs the form of `features` against the portable form on random inputs;
  // fails at the first difference.
  std::function<void(uint32_t features, Rng& rng)> compare;
  // One call of the form of `features` on a fixed input.
  std::function<void(uint32_t features)> call;
};

// How gtest names a check in its messages.
inline void PrintTo(const SlotCheck& c, std::ostream* os) { *os << c.decoder << "." << c.slot; }

template <class Table, class Fn>
SlotCheck Slot(const char* decoder, const char* slot, const Table& (*tableFor)(uint32_t),
               Fn Table::*member, std::function<void(Fn form, Fn portable, Rng& rng)> compare,
               std::function<void(Fn form)> call) {
  return SlotCheck{
      decoder, slot, [=](uint32_t f) { return reinterpret_cast<const void*>(tableFor(f).*member); },
      [=](uint32_t f, Rng& rng) { compare(tableFor(f).*member, tableFor(0).*member, rng); },
      [=](uint32_t f) { call(tableFor(f).*member); }};
}

std::vector<SlotCheck> H264vSlots();
std::vector<SlotCheck> G7221Slots();
std::vector<SlotCheck> FieldRebuildSlots();
std::vector<SlotCheck> AvcSlots();
std::vector<SlotCheck> Mpeg4Slots();
std::vector<SlotCheck> JpegSlots();
std::vector<SlotCheck> MpaSlots();

}  // namespace nqmvr::routines
