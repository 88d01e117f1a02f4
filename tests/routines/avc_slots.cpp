// Decoder A's 26 slots for the routine harness.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "codec/h264/avc_context.h"
#include "codec/h264/avc_slots.h"
#include "h264_kernel_checks.h"
#include "routine_harness.h"

namespace nqmvr::routines {
namespace {

using T = AvcRoutineSlots;

// Checks each slot of one decoder's routine table by running the form under test and the portable
// form on the same random input and asserting equal output. AvcSlot ties a table member to a
// compare function, which runs many trials, and to a call function, which runs the routine once on
// fixed data. Slots with the same function type share these functions. Mc adds block size and
// vector precision for the sixteen interpolation slots, and AvcSlots returns the whole list.
constexpr int kTrials = 1000;

// Callers spell out Fn, because the compiler cannot deduce it from a plain function or lambda
// passed for a std::function parameter.
template <class Fn>
SlotCheck AvcSlot(const char* name, Fn T::*member,
                  std::function<void(Fn form, Fn portable, Rng& rng)> compare,
                  std::function<void(Fn form)> call) {
  return Slot<T, Fn>("avc", name, avc_routinesFor, member, std::move(compare), std::move(call));
}

// Coefficient counts of 0, of 1..16 and the 0x80 outside mark.
int8_t Count(Rng& rng) {
  // Draws of 2 and 3 both give 0, so at least half the counts are zero and pairs of empty blocks
  // stay common.
  const uint32_t r = rng() % 4;
  return r == 0 ? int8_t(-128) : (r == 1 ? int8_t(rng() % 17) : 0);
}

void CompareEdgeCoeff(avc_bs_edge_coeff_fn* form, avc_bs_edge_coeff_fn* ref, Rng& rng) {
  for (int t = 0; t < kTrials; ++t) {
    int8_t cur[16], other[16];
    for (int i = 0; i < 16; ++i) {
      cur[i] = Count(rng);
      other[i] = Count(rng);
    }
    uint8_t a[4], b[4];
    // Both outputs start from the same random strengths, so an entry that one form writes and the
    // other leaves alone can show up as a difference.
    for (int i = 0; i < 4; ++i) a[i] = b[i] = uint8_t(rng() % 5);
    const int32_t step = (t & 1) ? 4 : 1;
    form(a, cur, other, step);
    ref(b, cur, other, step);
    ASSERT_EQ(0, std::memcmp(a, b, 4));
  }
}
void CallEdgeCoeff(avc_bs_edge_coeff_fn* fn) {
  static const int8_t cur[16] = {1, 0, 2, 0}, other[16] = {0, 0, 1, 3};
  uint8_t out[4] = {0, 1, 0, 1};
  fn(out, cur, other, 1);
}

void CompareInnerCoeff(avc_bs_inner_coeff_fn* form, avc_bs_inner_coeff_fn* ref, Rng& rng) {
  for (int t = 0; t < kTrials; ++t) {
    int8_t counts[16];
    // Two thirds of the counts are 0 and the rest 1..16; the 0x80 mark is not used here.
    for (int8_t& c : counts) c = (rng() % 3) ? 0 : int8_t(1 + rng() % 16);
    h264k::EdgeStrengths a, b;
    for (auto& e : a.edge)
      for (uint8_t& v : e) v = uint8_t(rng() % 5);
    b = a;
    form(&a, counts);
    ref(&b, counts);
    ASSERT_EQ(0, std::memcmp(&a, &b, sizeof a));
  }
}
void CallInnerCoeff(avc_bs_inner_coeff_fn* fn) {
  static const int8_t counts[16] = {1, 0, 0, 2, 0, 0, 1, 0, 3, 0, 0, 0, 0, 1, 0, 0};
  h264k::EdgeStrengths s{};
  fn(&s, counts);
}

// Motion arrays of 6 x 6 entries around a current macroblock at (2, 2):
// vectors mostly near each other, one in eight anywhere in 16 bits.
struct Motion {
  int8_t ref[2][36];
  int16_t mv[2][72];
  // Points into this object's own arrays, so a copied Motion would still refer to the arrays of
  // its source. Build it in place and pass m by address.
  AvcMotionArrays m;
  explicit Motion(Rng& rng) {
    for (int l = 0; l < 2; ++l) {
      for (int8_t& r : ref[l]) r = (rng() % 4) ? 0 : ((rng() % 4) ? -1 : int8_t(rng()));
      for (int16_t& v : mv[l])
        v = (rng() % 8) ? int16_t(int(rng() % 17) - 8) : int16_t(uint16_t(rng()));
      m.refFlags[l] = ref[l];
      m.mv[l] = mv[l];
      m.curRefFlags[l] = ref[l] + 2 * 6 + 2;
      // A vector takes two int16_t, so the offset is twice that of the reference flags: entry 2 *
      // 6 + 2 = 14 starts at element 28.
      m.curMv[l] = mv[l] + 2 * (2 * 6 + 2);
    }
  }
};

void CompareMv(avc_bs_mv_fn* form, avc_bs_mv_fn* ref, Rng& rng) {
  for (int t = 0; t < kTrials; ++t) {
    Motion mo(rng);
    const bool vertical = t & 1;
    // Offsets count entries of the 6-wide arrays. From current entry 14, p = -1 is the left
    // neighbour 13 and along = 6 steps down the column; p = -6 is entry 8 above and along = 1
    // steps along the row.
    const int32_t p = vertical ? -1 : -6, along = vertical ? 6 : 1;
    const int32_t lists = 1 + int32_t(rng() % 2), limitY = (t & 2) ? 2 : 4;
    // Not initialised, so the comparison relies on both forms writing all four bytes.
    uint8_t a[4], b[4];
    form(a, &mo.m, p, 0, along, lists, limitY);
    ref(b, &mo.m, p, 0, along, lists, limitY);
    ASSERT_EQ(0, std::memcmp(a, b, 4));
  }
}
void CallMv(avc_bs_mv_fn* fn) {
  static Rng rng(1);
  static Motion mo(rng);
  uint8_t out[4];
  fn(out, &mo.m, -1, 0, 6, 2, 4);
}

// Interpolation of a block of w x h from a bordered plane.
void CompareMc(avc_mc_fn* form, avc_mc_fn* ref, Rng& rng, int w, int h, int fracBits) {
  std::vector<uint8_t> plane(96 * 96);
  for (int t = 0; t < kTrials; ++t) {
    if (t % 50 == 0) rng.FillPlane(plane);
    // With 2 fraction bits this is 32 and with 3 it is 64, both 8 whole samples.
    const int range = 8 << fracBits;  // up to 8 whole samples either way
    const AvcMv mv{int16_t(int(rng() % (2 * range + 1)) - range),
                   int16_t(int(rng() % (2 * range + 1)) - range)};
    const int32_t dstStride = 16 + int32_t(rng() % 32);
    // Starts at row 24, column 24 to 31. A vector of -8 samples still leaves 16 rows and columns
    // before the block for filter taps.
    const uint8_t* at = plane.data() + 24 * 96 + 24 + rng() % 8;
    // The buffer spans full strides and both copies hold the same random samples. A form that
    // reads its destination gets equal input, and a stray write right of the block is compared
    // too.
    std::vector<uint8_t> a(size_t(h) * dstStride), b;
    for (uint8_t& s : a) s = rng.Sample();
    b = a;
    form(at, a.data(), 96, dstStride, mv);
    ref(at, b.data(), 96, dstStride, mv);
    ASSERT_EQ(a, b) << w << "x" << h << " vector " << mv.x << "," << mv.y;
  }
}
void CallMc(avc_mc_fn* fn) {
  static std::vector<uint8_t> plane(96 * 96, 77);
  alignas(16) uint8_t d[256];
  // Both components have a fractional part at either precision: 5 and 7 are 1 1/4 and 1 3/4 in
  // quarters, 5/8 and 7/8 in eighths.
  fn(plane.data() + 24 * 96 + 24, d, 96, 16, AvcMv{5, 7});
}

// H sets the height of the destination buffer, so it must be no smaller than the number of rows
// the slot writes.
template <int W, int H, int Frac>
SlotCheck Mc(const char* name, avc_mc_fn* T::*member) {
  return AvcSlot<avc_mc_fn*>(
      name, member,
      [](avc_mc_fn* f, avc_mc_fn* r, Rng& rng) { CompareMc(f, r, rng, W, H, Frac); }, CallMc);
}

}  // namespace

std::vector<SlotCheck> AvcSlots() {
  return {
      AvcSlot<avc_residual_add_fn*>("idct4x4Add", &T::idct4x4Add, CompareResidual, CallResidual),
      AvcSlot<avc_residual_add_fn*>("idct8x8Add", &T::idct8x8Add, CompareResidual, CallResidual),
      AvcSlot<avc_residual_add_fn*>("idctChromaAdd", &T::idctChromaAdd, CompareResidual,
                                    CallResidual),
      AvcSlot<avc_deblock_mb_fn*>("deblockMb", &T::deblockMb, CompareDeblockMb, CallDeblockMb),
      AvcSlot<avc_line_average_fn*>("lineAverage", &T::lineAverage, CompareAverageLines,
                                    CallAverageLines),
      AvcSlot<avc_bs_edge_coeff_fn*>("bsTopCoeff", &T::bsTopCoeff, CompareEdgeCoeff,
                                     CallEdgeCoeff),
      AvcSlot<avc_bs_edge_coeff_fn*>("bsLeftCoeff", &T::bsLeftCoeff, CompareEdgeCoeff,
                                     CallEdgeCoeff),
      AvcSlot<avc_bs_inner_coeff_fn*>("bsInnerCoeff", &T::bsInnerCoeff, CompareInnerCoeff,
                                      CallInnerCoeff),
      AvcSlot<avc_bs_mv_fn*>("bsMvHorizontal", &T::bsMvHorizontal, CompareMv, CallMv),
      AvcSlot<avc_bs_mv_fn*>("bsMvVertical", &T::bsMvVertical, CompareMv, CallMv),
      Mc<16, 16, 2>("lumaPut16x16", &T::lumaPut16x16),
      Mc<16, 16, 2>("lumaAvg16x16", &T::lumaAvg16x16),
      Mc<16, 8, 2>("lumaPut16x8", &T::lumaPut16x8),
      Mc<16, 8, 2>("lumaAvg16x8", &T::lumaAvg16x8),
      Mc<8, 16, 2>("lumaPut8x16", &T::lumaPut8x16),
      Mc<8, 16, 2>("lumaAvg8x16", &T::lumaAvg8x16),
      Mc<8, 8, 2>("lumaPut8x8", &T::lumaPut8x8),
      Mc<8, 8, 2>("lumaAvg8x8", &T::lumaAvg8x8),
      Mc<8, 8, 3>("chromaPut8x8", &T::chromaPut8x8),
      Mc<8, 8, 3>("chromaAvg8x8", &T::chromaAvg8x8),
      Mc<8, 4, 3>("chromaPut8x4", &T::chromaPut8x4),
      Mc<8, 4, 3>("chromaAvg8x4", &T::chromaAvg8x4),
      Mc<4, 8, 3>("chromaPut4x8", &T::chromaPut4x8),
      Mc<4, 8, 3>("chromaAvg4x8", &T::chromaAvg4x8),
      Mc<4, 4, 3>("chromaPut4x4", &T::chromaPut4x4),
      Mc<4, 4, 3>("chromaAvg4x4", &T::chromaAvg4x4),
  };
}

}  // namespace nqmvr::routines
