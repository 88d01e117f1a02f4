// The MPEG-4 decoder's ten slots for the routine harness: random
// coefficient blocks (the dequantised range, sparse and dense) for the
// transforms and intra dequantisation, random planes, strides, positions,
// vectors and both roundings for the block predictions.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "codec/mpeg4/routine_slots.h"
#include "routine_harness.h"

namespace nqmvr::routines {
namespace {

using namespace mpeg4;
using T = Mpeg4RoutineSlots;

constexpr int kTrials = 1000;

template <class Fn>
SlotCheck Mpeg4Slot(const char* name, Fn T::*member,
                    std::function<void(Fn form, Fn portable, Rng& rng)> compare,
                    std::function<void(Fn form)> call) {
  return Slot<T, Fn>("mpeg4", name, mpeg4_routinesFor, member, std::move(compare), std::move(call));
}

// n blocks in [-2048, 2047], some sparse, some with the extremes.
void RandomBlocks(int16_t* b, int n, Rng& rng) {
  for (int i = 0; i < 64 * n; ++i) {
    const uint32_t r = rng() % 16;
    b[i] = r < 10 ? 0 : r == 10 ? -2048 : r == 11 ? 2047 : int16_t(int(rng() % 401) - 200);
  }
}

// n blocks over the whole 16-bit range, heavy in its ends, where the
// transform's 32-bit sums wrap and its 16-bit row outputs are cut.
void ExtremeBlocks(int16_t* b, int n, Rng& rng) {
  for (int i = 0; i < 64 * n; ++i) {
    const uint32_t r = rng() % 8;
    b[i] = r < 2   ? 0
           : r == 2 ? int16_t(-32768)
           : r == 3 ? int16_t(32767)
                    : int16_t(uint16_t(rng()));
  }
}

// n blocks with a DC alone (zero, the dequantised range, the whole 16-bit
// range and its ends), a third of them with one more coefficient: the
// shortcuts of sparse blocks.
void SparseBlocks(int16_t* b, int n, Rng& rng) {
  std::memset(b, 0, sizeof(int16_t) * 64 * size_t(n));
  for (int k = 0; k < n; ++k) {
    const uint32_t r = rng() % 8;
    b[64 * k] = r == 0   ? 0
                : r == 1 ? int16_t(-32768)
                : r == 2 ? int16_t(32767)
                : r == 3 ? int16_t(uint16_t(rng()))
                         : int16_t(int(rng() % 4096) - 2048);
    if (rng() % 3 == 0) b[64 * k + 1 + rng() % 63] = int16_t(int(rng() % 4096) - 2048);
  }
}

void CompareIdct(idct_fn* form, idct_fn* ref, Rng& rng) {
  for (int t = 0; t < kTrials; ++t) {
    const int n = 1 + int(rng() % 6);
    alignas(16) int16_t a[6 * 64], b[6 * 64];
    if (t % 4 == 3)
      ExtremeBlocks(a, n, rng);
    else if (t % 4 == 2)
      SparseBlocks(a, n, rng);
    else
      RandomBlocks(a, n, rng);
    std::memcpy(b, a, sizeof(a));
    const int32_t stride = 8 + int32_t(rng() % 40);
    std::vector<uint8_t> pa(size_t(6 * 8 * stride)), pb;
    rng.FillPlane(pa);
    pb = pa;
    uint8_t* da[6];
    uint8_t* db[6];
    int32_t strides[6];
    for (int k = 0; k < 6; ++k)
      da[k] = pa.data() + 8 * k * stride, db[k] = pb.data() + 8 * k * stride, strides[k] = stride;
    form(a, da, strides, n);
    ref(b, db, strides, n);
    ASSERT_EQ(pa, pb) << "trial " << t << " blocks " << n;
    ASSERT_EQ(std::memcmp(a, b, sizeof(a)), 0) << "trial " << t;
  }
}

void CallIdct(idct_fn* fn) {
  alignas(16) static int16_t blocks[6 * 64];
  static uint8_t plane[6 * 8 * 16];
  for (int i = 0; i < 6 * 64; i += 5) blocks[i] = int16_t(i % 97 - 48);
  uint8_t* dst[6];
  int32_t strides[6];
  for (int k = 0; k < 6; ++k) dst[k] = plane + 8 * k * 16, strides[k] = 16;
  fn(blocks, dst, strides, 6);
}

// Extreme: also the whole 16-bit level range and 15-bit quantisers (H.263
// form only: the MPEG form's products leave 32 bits there).
template <bool Extreme>
void CompareDequant(dequant_intra_fn* form, dequant_intra_fn* ref, Rng& rng) {
  int16_t matrices[128];
  for (int16_t& m : matrices) m = int16_t(1 + rng() % 255);
  matrices[0] = 8;
  for (int t = 0; t < kTrials; ++t) {
    alignas(16) int16_t a[6 * 64], b[6 * 64];
    for (int i = 0; i < 6 * 64; ++i) {
      const uint32_t r = rng() % 8;
      a[i] = r < 4 ? 0 : r == 4 ? int16_t(int(rng() % 4095) - 2047) : int16_t(int(rng() % 41) - 20);
    }
    // Every fourth trial: levels over the whole 16-bit range and quantisers
    // up to 15 bits, where the products need all 32 bits.
    const bool extreme = Extreme && t % 4 == 3;
    if (extreme)
      for (int i = 0; i < 6 * 64; i += 1 + int(rng() % 3))
        a[i] = rng() % 2 ? int16_t(uint16_t(rng())) : int16_t(rng() % 2 ? -32768 : 32767);
    std::memcpy(b, a, sizeof(a));
    const int32_t q = extreme ? int32_t(rng() % 32768) : 1 + int32_t(rng() % 31);
    const int32_t luma = 8 + int32_t(rng() % 40), chroma = 8 + int32_t(rng() % 20);
    form(a, q, luma, chroma, matrices);
    ref(b, q, luma, chroma, matrices);
    ASSERT_EQ(std::memcmp(a, b, sizeof(a)), 0) << "trial " << t << " q " << q;
  }
}

void CallDequant(dequant_intra_fn* fn) {
  alignas(16) static int16_t blocks[6 * 64];
  static int16_t matrices[128];
  for (int i = 0; i < 6 * 64; i += 3) blocks[i] = int16_t(i % 21 - 10);
  for (int16_t& m : matrices) m = 16;
  fn(blocks, 9, 17, 11, matrices);
}

// A bordered plane pair: predictions at random block positions and vectors
// that stay inside the 16-sample border, as the clipped vectors do.
struct Planes {
  static constexpr int32_t kBorder = 16;
  int32_t stride, width, height;
  std::vector<uint8_t> ref, dst;
  Planes(Rng& rng) {
    width = 16 * int32_t(1 + rng() % 4);
    height = 16 * int32_t(1 + rng() % 3);
    stride = width + 2 * kBorder + int32_t(rng() % 3) * 8;
    ref.resize(size_t(stride) * (height + 2 * kBorder + 1));
    dst.resize(ref.size());
    rng.FillPlane(ref);
    rng.FillPlane(dst);
  }
  uint8_t* origin(std::vector<uint8_t>& p) { return p.data() + kBorder * stride + kBorder; }
};

template <int Size>
void CompareHpel(hpel_fn* form, hpel_fn* ref, Rng& rng) {
  for (int t = 0; t < kTrials; ++t) {
    Planes p(rng);
    std::vector<uint8_t> other = p.dst;
    const int32_t x = Size * int32_t(rng() % (p.width / Size));
    const int32_t y = Size * int32_t(rng() % (p.height / Size));
    // Source block anywhere inside the border, with the extra row/column.
    const int32_t mvx = 2 * (-x - 16) + int32_t(rng() % uint32_t(2 * (p.width - Size + 32 - 1) + 1));
    const int32_t mvy = 2 * (-y - 16) + int32_t(rng() % uint32_t(2 * (p.height - Size + 32 - 1) + 1));
    const int32_t rounding = int32_t(rng() % 2);
    form(p.origin(p.dst), p.origin(p.ref), x, y, mvx, mvy, p.stride, rounding);
    ref(p.origin(other), p.origin(p.ref), x, y, mvx, mvy, p.stride, rounding);
    ASSERT_EQ(p.dst, other) << "at " << x << "," << y << " vector " << mvx << "," << mvy
                            << " rounding " << rounding;
  }
}

void CallHpel8(hpel_fn* fn) {
  static std::vector<uint8_t> ref(80 * 80, 91), dst(80 * 80);
  fn(dst.data() + 16 * 80 + 16, ref.data() + 16 * 80 + 16, 8, 8, 3, 5, 80, 0);
}

void CallHpel16(hpel_fn* fn) {
  static std::vector<uint8_t> ref(80 * 80, 91), dst(80 * 80);
  fn(dst.data() + 16 * 80 + 16, ref.data() + 16 * 80 + 16, 16, 16, 3, 5, 80, 0);
}

void CompareCopy(copy_fn* form, copy_fn* ref, Rng& rng) {
  for (int t = 0; t < kTrials; ++t) {
    const int32_t stride = 8 + int32_t(rng() % 40);
    std::vector<uint8_t> src(size_t(8 * stride + 8)), a(src.size());
    rng.FillPlane(src);
    rng.FillPlane(a);
    std::vector<uint8_t> b = a;
    const size_t dOff = rng() % 8, sOff = rng() % 8;
    form(a.data() + dOff, src.data() + sOff, stride);
    ref(b.data() + dOff, src.data() + sOff, stride);
    ASSERT_EQ(a, b) << "stride " << stride;
  }
}

void CallCopy(copy_fn* fn) {
  static uint8_t src[8 * 32], dst[8 * 32];
  fn(dst, src, 32);
}

void CompareAvg(avg_fn* form, avg_fn* ref, Rng& rng) {
  for (int t = 0; t < kTrials; ++t) {
    const int32_t stride = 8 + int32_t(rng() % 40);
    std::vector<uint8_t> src(size_t(8 * stride + 8)), a(src.size());
    rng.FillPlane(src);
    rng.FillPlane(a);
    std::vector<uint8_t> b = a;
    const size_t dOff = rng() % 8, sOff = rng() % 8;
    form(a.data() + dOff, src.data() + sOff, stride, 0);  // callers pass rounding 0
    ref(b.data() + dOff, src.data() + sOff, stride, 0);
    ASSERT_EQ(a, b) << "stride " << stride;
  }
}

void CallAvg(avg_fn* fn) {
  static uint8_t src[8 * 32], dst[8 * 32];
  fn(dst, src, 32, 0);
}

}  // namespace

std::vector<SlotCheck> Mpeg4Slots() {
  return {
      Mpeg4Slot<idct_fn*>("mpeg4_idct_put", &T::mpeg4_idct_put, CompareIdct, CallIdct),
      Mpeg4Slot<idct_fn*>("mpeg4_idct_add", &T::mpeg4_idct_add, CompareIdct, CallIdct),
      Mpeg4Slot<dequant_intra_fn*>("mpeg4_dequant_intra_h263", &T::mpeg4_dequant_intra_h263,
                                   CompareDequant<true>, CallDequant),
      Mpeg4Slot<dequant_intra_fn*>("mpeg4_dequant_intra_mpeg", &T::mpeg4_dequant_intra_mpeg,
                                   CompareDequant<false>, CallDequant),
      Mpeg4Slot<copy_fn*>("mpeg4_copy_8x8", &T::mpeg4_copy_8x8, CompareCopy, CallCopy),
      Mpeg4Slot<avg_fn*>("mpeg4_avg_8x8", &T::mpeg4_avg_8x8, CompareAvg, CallAvg),
      Mpeg4Slot<hpel_fn*>("mpeg4_hpel_8x8", &T::mpeg4_hpel_8x8, CompareHpel<8>, CallHpel8),
      Mpeg4Slot<hpel_fn*>("mpeg4_hpel_16x16", &T::mpeg4_hpel_16x16, CompareHpel<16>, CallHpel16),
      Mpeg4Slot<hpel_fn*>("mpeg4_hpel_avg_8x8", &T::mpeg4_hpel_avg_8x8, CompareHpel<8>, CallHpel8),
      Mpeg4Slot<hpel_fn*>("mpeg4_hpel_avg_16x16", &T::mpeg4_hpel_avg_16x16, CompareHpel<16>,
                          CallHpel16),
  };
}

}  // namespace nqmvr::routines
