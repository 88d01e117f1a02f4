// The JPEG decoder's inverse-DCT slot for the routine harness: random blocks
// of every shape the decoder meets (DC only, a few low terms, terms in the
// top left quarter only or with one more outside it, dense), the
// coefficient and quantiser extremes (whose products and sums wrap), columns
// and rows with no AC terms, at the destination offsets and strides the
// decoder uses. Every form leaves the block cleared.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "codec/jpeg/djpeg_context.h"
#include "routine_harness.h"

namespace nqmvr::routines {
namespace {

int16_t Coefficient(Rng& rng, uint32_t kind) {
  switch (kind) {
    case 0: return int16_t(int(rng() % 65536) - 32768);
    case 1: return int16_t(int(rng() % 2047) - 1023);
    case 2: return int16_t(int(rng() % 31) - 15);
    default: {
      static const int16_t kEdges[] = {0, 1, -1, 32767, -32768, 1023, -1024, 2047, -2048};
      return kEdges[rng() % 9];
    }
  }
}

uint16_t Factor(Rng& rng, uint32_t kind) {
  switch (kind) {
    case 0: return uint16_t(rng());
    case 1: return uint16_t(1 + rng() % 255);
    default: {
      static const uint16_t kEdges[] = {1, 2, 255, 256, 32767, 32768, 65535};
      return kEdges[rng() % 7];
    }
  }
}

void CompareIdct(djpeg_idct_fn* form, djpeg_idct_fn* ref, Rng& rng) {
  uint8_t range[kDjpegRangeTableSize];
  DJPEG_prepare_range_limit_table(range);
  for (int t = 0; t < 20000; ++t) {
    alignas(16) int16_t block[64] = {};
    uint16_t quant[64 + 1];  // +1: an unaligned table as in the context
    uint16_t* q = quant + (t & 1);
    const uint32_t coefKind = rng() % 4, factorKind = rng() % 3;
    for (int i = 0; i < 64; ++i) q[i] = Factor(rng, factorKind);
    // How many terms, in raster order, may be nonzero; some columns or rows
    // are then cleared so that both passes take their shortcut on some.
    const uint32_t shape = rng() % 7;
    const int terms = shape == 0 ? 1 : shape == 1 ? 3 : shape == 2 ? 10 : 64;
    if (shape >= 5) {
      // Terms in rows 0-3 and columns 0-3 only, and now and then one more
      // just outside.
      for (int i = 0; i < 16; ++i)
        if (rng() % 2) block[8 * (i / 4) + i % 4] = Coefficient(rng, coefKind);
      if (shape == 6) block[rng() % 2 ? 8 * (rng() % 8) + 4 + rng() % 4 : 32 + rng() % 32] = 1;
    } else {
      for (int i = 0; i < terms; ++i)
        if (shape != 4 || rng() % 4 == 0) block[i] = Coefficient(rng, coefKind);
    }
    if (rng() % 3 == 0) {
      const uint32_t col = rng() % 8;
      for (int r = 1; r < 8; ++r) block[8 * r + col] = 0;
    }
    const uint32_t stride = t % 3 == 0 ? 16 : t % 3 == 1 ? 8 : 40;
    const uint32_t x = stride == 8 ? 0 : 8 * (rng() % (stride / 8));
    std::vector<uint8_t> a(stride * 8 + 8, 0x5A), b = a;
    alignas(16) int16_t blockA[64], blockB[64];
    std::memcpy(blockA, block, sizeof(block));
    std::memcpy(blockB, block, sizeof(block));
    form(blockA, a.data(), x, stride, q, range);
    ref(blockB, b.data(), x, stride, q, range);
    ASSERT_EQ(a, b) << "trial " << t << " shape " << shape << " kinds " << coefKind << "/"
                    << factorKind;
    static const int16_t kCleared[64] = {};
    ASSERT_EQ(std::memcmp(blockA, kCleared, sizeof(kCleared)), 0) << "trial " << t;
    ASSERT_EQ(std::memcmp(blockB, kCleared, sizeof(kCleared)), 0) << "trial " << t;
  }
}

void CallIdct(djpeg_idct_fn* fn) {
  static uint8_t range[kDjpegRangeTableSize];
  alignas(16) static int16_t coefficients[64];
  alignas(16) static int16_t block[64];
  static uint16_t quant[64];
  static uint8_t out[16 * 8];
  if (!range[300]) {
    DJPEG_prepare_range_limit_table(range);
    for (int i = 0; i < 64; ++i) {
      coefficients[i] = int16_t(i < 20 ? (i * 37) % 61 - 30 : 0);
      quant[i] = uint16_t(2 + i);
    }
  }
  std::memcpy(block, coefficients, sizeof(block));  // the form clears it
  fn(block, out, 8, 16, quant, range);
}

}  // namespace

std::vector<SlotCheck> JpegSlots() {
  return {Slot<DjpegRoutines, djpeg_idct_fn*>("jpeg", "DJPEG_idct", DJPEG_routinesFor,
                                              &DjpegRoutines::DJPEG_idct, CompareIdct, CallIdct)};
}

}  // namespace nqmvr::routines
