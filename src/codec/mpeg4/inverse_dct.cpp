// Separable integer inverse DCT (rows, then columns), 32-bit arithmetic.
#include <cstring>
#include <utility>

#include "codec/mpeg4/routine_slots.h"

namespace nqmvr::mpeg4 {

namespace {

constexpr uint32_t W1 = 2841, W2 = 2676, W3 = 2408, W5 = 1609, W6 = 1108, W7 = 565;

inline int32_t ClipIdct(int32_t v) { return v < -256 ? -256 : (v > 255 ? 255 : v); }
inline uint8_t ClampPixel(int32_t v) { return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// Clears 64 coefficients with sixteen straight 8-byte stores: a 128-byte
// memset (or a loop of zero stores) at an unknown alignment becomes a string
// store, far slower on so few bytes.
template <size_t... I>
inline void ClearWords(int16_t* b, std::index_sequence<I...>) {
  const uint64_t zero = 0;
  (std::memcpy(b + 4 * I, &zero, sizeof zero), ...);
}
inline void ClearBlock(int16_t* b) { ClearWords(b, std::make_index_sequence<16>()); }

// Arithmetic shift of a wrapped 32-bit value.
inline uint32_t Sar(uint32_t v, int n) { return uint32_t(int32_t(v) >> n); }

// One row (Column false, step 1) or one column (Column true, step 8). The
// column pass rounds its products (+4, >> 3) and its outputs (>> 14, clipped);
// the row pass keeps 8 extra bits for it. Coefficients of real streams keep
// every value inside 32 bits; the sums and products wrap explicitly (unsigned
// 32-bit arithmetic, arithmetic shifts of the signed value) so that extreme
// blocks stay defined.
template <bool Column>
void Idct1D(int16_t* b, int32_t step) {
  constexpr uint32_t kRound = Column ? 4 : 0;
  constexpr int kShift = Column ? 3 : 0, kScaleShift = Column ? 8 : 11;
  uint32_t x1 = uint32_t(int32_t(b[4 * step])) << kScaleShift, x2 = uint32_t(int32_t(b[6 * step])),
           x3 = uint32_t(int32_t(b[2 * step])), x4 = uint32_t(int32_t(b[1 * step])),
           x5 = uint32_t(int32_t(b[7 * step])), x6 = uint32_t(int32_t(b[5 * step])),
           x7 = uint32_t(int32_t(b[3 * step]));
  if (!(x1 | x2 | x3 | x4 | x5 | x6 | x7)) {
    const int16_t v = int16_t(Column ? ClipIdct((b[0] + 32) >> 6) : int32_t(b[0]) * 8);
    for (int i = 0; i < 8; ++i) b[i * step] = v;
    return;
  }
  uint32_t x0 = (uint32_t(int32_t(b[0])) << kScaleShift) + (Column ? 8192u : 128u);
  uint32_t x8 = W7 * (x4 + x5) + kRound;
  x4 = Sar(x8 + (W1 - W7) * x4, kShift);
  x5 = Sar(x8 - (W1 + W7) * x5, kShift);
  x8 = W3 * (x6 + x7) + kRound;
  x6 = Sar(x8 - (W3 - W5) * x6, kShift);
  x7 = Sar(x8 - (W3 + W5) * x7, kShift);

  x8 = x0 + x1;
  x0 -= x1;
  x1 = W6 * (x3 + x2) + kRound;
  x2 = Sar(x1 - (W2 + W6) * x2, kShift);
  x3 = Sar(x1 + (W2 - W6) * x3, kShift);
  x1 = x4 + x6;
  x4 -= x6;
  x6 = x5 + x7;
  x5 -= x7;

  x7 = x8 + x3;
  x8 -= x3;
  x3 = x0 + x2;
  x0 -= x2;
  x2 = Sar(181 * (x4 + x5) + 128, 8);
  x4 = Sar(181 * (x4 - x5) + 128, 8);

  const uint32_t out[8] = {x7 + x1, x3 + x2, x0 + x4, x8 + x6, x8 - x6, x0 - x4, x3 - x2, x7 - x1};
  for (int i = 0; i < 8; ++i)
    b[i * step] = int16_t(Column ? ClipIdct(int32_t(out[i]) >> 14) : int32_t(out[i]) >> 8);
}

}  // namespace

void mpeg4_idct(int16_t* block) {
  for (int i = 0; i < 8; ++i) Idct1D<false>(block + 8 * i, 1);
  for (int i = 0; i < 8; ++i) Idct1D<true>(block + i, 8);
}

void mpeg4_idct_put_c(int16_t* blocks, uint8_t* const* dst, const int32_t* stride, int32_t n) {
  for (int32_t k = 0; k < n; ++k) {
    int16_t* b = blocks + 64 * k;
    mpeg4_idct(b);
    uint8_t* d = dst[k];
    for (int r = 0; r < 8; ++r, d += stride[k])
      for (int c = 0; c < 8; ++c) d[c] = ClampPixel(b[8 * r + c]);
    ClearBlock(b);
  }
}

void mpeg4_idct_add_c(int16_t* blocks, uint8_t* const* dst, const int32_t* stride, int32_t n) {
  for (int32_t k = 0; k < n; ++k) {
    int16_t* b = blocks + 64 * k;
    mpeg4_idct(b);
    uint8_t* d = dst[k];
    for (int r = 0; r < 8; ++r, d += stride[k])
      for (int c = 0; c < 8; ++c) d[c] = ClampPixel(d[c] + b[8 * r + c]);
    ClearBlock(b);
  }
}

}  // namespace nqmvr::mpeg4
