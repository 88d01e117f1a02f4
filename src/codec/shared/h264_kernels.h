// Portable sample kernels whose arithmetic both H.264 decoders share: the
// inverse transforms with built-in dequantisation and the macroblock
// deblocking filter. Each decoder points its own routine slots at them.
//
// Conventions:
// - Coefficient blocks are signed 16-bit; inside a 4x4 block the coefficient
//   of horizontal frequency u and vertical frequency v lies at 4u + v (8u + v
//   in an 8x8 block). Every inverse transform adds to the samples already at
//   its destination and then zeroes what it consumed.
// - 4x4 dequantisation rows hold eight factors: coefficient (u, v) takes
//   row[v + 4 (u & 1)]. The 8x8 table holds three such rows of eight (row 0
//   for u % 4 == 0, row 1 for odd u, row 2 for u % 4 == 2), indexed by v.
#pragma once
#include <cstdint>
#include <cstring>

namespace nqmvr::h264k {

// Boundary strengths of one macroblock: edge[e] for e = 0..3 is the vertical
// edge at x = 4e, edge[4 + e] the horizontal edge at y = 4e; byte i is the
// strength (0..4) of the edge's i-th four-sample segment. An edge whose four
// bytes are 4 takes the strong filter.
struct alignas(4) EdgeStrengths {
  uint8_t edge[8][4];
};
static_assert(sizeof(EdgeStrengths) == 32);

// An edge's four strengths as one word: zero skips the edge, all 4 selects
// the strong filter.
inline uint32_t EdgeWord(const uint8_t* w) {
  uint32_t v;
  std::memcpy(&v, w, 4);
  return v;
}
inline constexpr uint32_t kAllFour = 0x04040404u;

// One 4x4 block: dequantise by `dequant`, transform, add (r + 32) >> 6, clip.
void idct4x4_add_c(uint8_t* dst, int16_t* coeffs, const int16_t* dequant, int32_t dstStride);
// The four 4x4 blocks of an 8x8 quadrant: coeffs is the first block, the
// others follow at +16 (right), +64 (below) and +80 (below right).
void idct4x4_add_8x8_c(uint8_t* dst, int16_t* coeffs, const int16_t* dequant, int32_t dstStride);
// One 8x8 block with the 24-entry 8x8 table.
void idct8x8_add_c(uint8_t* dst, int16_t* coeffs, const int16_t* dequant, int32_t dstStride);
// One chroma component of a macroblock: its four 4x4 blocks (64 values, the
// DC of block k at 16k), the 2x2 DC transform of the dequantised DCs halved
// toward zero, then the four blocks transformed and added.
void chroma_residual_8x8_c(uint8_t* dst, int16_t* coeffs, const int16_t* dequant,
                           int32_t dstStride);

// SSE2 forms of the four transforms above (x86 builds only), each equal to
// its portable form byte for byte.
void idct4x4_add_sse2(uint8_t* dst, int16_t* coeffs, const int16_t* dequant, int32_t dstStride);
void idct4x4_add_8x8_sse2(uint8_t* dst, int16_t* coeffs, const int16_t* dequant,
                          int32_t dstStride);
void idct8x8_add_sse2(uint8_t* dst, int16_t* coeffs, const int16_t* dequant, int32_t dstStride);
void chroma_residual_8x8_sse2(uint8_t* dst, int16_t* coeffs, const int16_t* dequant,
                              int32_t dstStride);

// All edges of one macroblock, in the standard's order (luma vertical,
// luma horizontal, then each chroma plane's vertical and horizontal edges).
// chroma points at the macroblock's origins in the two chroma planes (stride
// lumaStride / 2); tc0 rows hold five bytes, for strengths 0..4.
void deblock_mb_c(uint8_t* luma, uint8_t* const* chroma, const EdgeStrengths* strengths,
                  int32_t lumaStride, int32_t alpha, int32_t beta, const uint8_t* tc0,
                  int32_t chromaAlpha, int32_t chromaBeta, const uint8_t* chromaTc0);
// Its SSE2 form (x86 builds only), equal to it byte for byte.
void deblock_mb_sse2(uint8_t* luma, uint8_t* const* chroma, const EdgeStrengths* strengths,
                     int32_t lumaStride, int32_t alpha, int32_t beta, const uint8_t* tc0,
                     int32_t chromaAlpha, int32_t chromaBeta, const uint8_t* chromaTc0);

// Copies a width x height plane into a bordered reference plane whose
// samples start `border` rows and columns into dst (border 32 for luma, 16
// for chroma), filling the border with the nearest edge samples. dstStride
// is at least width + 2 border; height is at least 1.
void copy_bordered_luma(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride,
                        int32_t width, int32_t height);
void copy_bordered_chroma(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride,
                          int32_t width, int32_t height);

// Builds a missing field: dst row r = rounded average of src rows r and r + 1,
// the last row copied. Both planes have `width` samples per row.
void average_lines_c(const uint8_t* src, uint8_t* dst, int32_t width, int32_t rows);
// Its SSE2 form (x86 builds only), equal to it for every width.
void average_lines_sse2(const uint8_t* src, uint8_t* dst, int32_t width, int32_t rows);

}  // namespace nqmvr::h264k
