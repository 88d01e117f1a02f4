// Whole- and half-sample block prediction with the rounding control.
#include <cstring>

#include "codec/mpeg4/routine_slots.h"

namespace nqmvr::mpeg4 {

namespace {

// The four interpolations of one 8x8 block; Avg blends the prediction P into
// the destination as (Q + P + 1) >> 1. Rows are 8 samples, fully unrolled
// by the compiler (destination and source never overlap).
template <bool Avg>
inline void Put8(uint8_t* __restrict d, const int32_t* p) {
  for (int j = 0; j < 8; ++j) d[j] = uint8_t(Avg ? (d[j] + p[j] + 1) >> 1 : p[j]);
}

// One interpolation (Kind = 2 * horizontal half + vertical half) over the
// block, the choice made once per block rather than once per row.
template <bool Avg, int Kind>
void InterpRows(uint8_t* __restrict dst, const uint8_t* __restrict src, int32_t stride, int32_t r) {
  int32_t p[8];
  for (int i = 0; i < 8; ++i, dst += stride, src += stride) {
    const uint8_t* s0 = src;
    const uint8_t* s1 = src + stride;
    if (Kind == 0) {
      if (!Avg) {
        std::memcpy(dst, s0, 8);
        continue;
      }
      for (int j = 0; j < 8; ++j) p[j] = s0[j];
    } else if (Kind == 1) {
      for (int j = 0; j < 8; ++j) p[j] = (s0[j] + s1[j] + 1 - r) >> 1;
    } else if (Kind == 2) {
      for (int j = 0; j < 8; ++j) p[j] = (s0[j] + s0[j + 1] + 1 - r) >> 1;
    } else {
      for (int j = 0; j < 8; ++j) p[j] = (s0[j] + s0[j + 1] + s1[j] + s1[j + 1] + 2 - r) >> 2;
    }
    Put8<Avg>(dst, p);
  }
}

template <bool Avg>
void Interp8x8(uint8_t* __restrict dst, const uint8_t* __restrict src, int32_t stride,
               int32_t kind, int32_t r) {
  switch (kind) {
    case 0:
      return InterpRows<Avg, 0>(dst, src, stride, r);
    case 1:
      return InterpRows<Avg, 1>(dst, src, stride, r);
    case 2:
      return InterpRows<Avg, 2>(dst, src, stride, r);
    default:
      return InterpRows<Avg, 3>(dst, src, stride, r);
  }
}

template <bool Avg>
void Hpel8x8(uint8_t* dst, const uint8_t* ref, int32_t x, int32_t y, int32_t mvx, int32_t mvy,
             int32_t stride, int32_t rounding) {
  uint8_t* d = dst + y * stride + x;
  const uint8_t* s = ref + (y + (mvy >> 1)) * stride + x + (mvx >> 1);
  Interp8x8<Avg>(d, s, stride, 2 * (mvx & 1) + (mvy & 1), rounding);
}

}  // namespace

void mpeg4_copy_8x8_c(uint8_t* dst, const uint8_t* src, int32_t stride) {
  for (int i = 0; i < 8; ++i, dst += stride, src += stride) std::memcpy(dst, src, 8);
}

void mpeg4_avg_8x8_c(uint8_t* dst, const uint8_t* src, int32_t stride, int32_t) {
  for (int i = 0; i < 8; ++i, dst += stride, src += stride)
    for (int j = 0; j < 8; ++j) dst[j] = uint8_t((dst[j] + src[j] + 1) >> 1);
}

void mpeg4_hpel_8x8_c(uint8_t* dst, const uint8_t* ref, int32_t x, int32_t y, int32_t mvx,
                      int32_t mvy, int32_t stride, int32_t rounding) {
  Hpel8x8<false>(dst, ref, x, y, mvx, mvy, stride, rounding);
}

void mpeg4_hpel_avg_8x8_c(uint8_t* dst, const uint8_t* ref, int32_t x, int32_t y, int32_t mvx,
                          int32_t mvy, int32_t stride, int32_t rounding) {
  Hpel8x8<true>(dst, ref, x, y, mvx, mvy, stride, rounding);
}

// The portable 16x16 forms are four portable 8x8 predictions (a processor
// form of the 8x8 slot brings its own 16x16 form).
void mpeg4_hpel_16x16_c(uint8_t* dst, const uint8_t* ref, int32_t x, int32_t y, int32_t mvx,
                        int32_t mvy, int32_t stride, int32_t rounding) {
  for (int k = 0; k < 4; ++k)
    mpeg4_hpel_8x8_c(dst, ref, x + 8 * (k & 1), y + 8 * (k >> 1), mvx, mvy, stride, rounding);
}

void mpeg4_hpel_avg_16x16_c(uint8_t* dst, const uint8_t* ref, int32_t x, int32_t y, int32_t mvx,
                            int32_t mvy, int32_t stride, int32_t rounding) {
  for (int k = 0; k < 4; ++k)
    mpeg4_hpel_avg_8x8_c(dst, ref, x + 8 * (k & 1), y + 8 * (k >> 1), mvx, mvy, stride,
                         rounding);
}

}  // namespace nqmvr::mpeg4
