// Decoder A's sample-level routines: the 26 process-wide slots.
//
// Each slot's signature is written once, as an avc_decl_*_fn macro; the slot
// table, the portable forms (suffix _c) and any SIMD forms are declared with
// it. avc_fill_routines fills a table for a feature set: portable forms
// first, then the MMX, SSE and SSE2 forms in that order as the features
// allow. The tables are built once per process (avc_routinesFor, the
// library's one slot scheme) and never written again; each context keeps a
// pointer to the table of the processor's features, chosen at creation.
//
// Conventions:
// - Coefficients are signed 16-bit, the coefficient of row y and column x of
//   a 4x4 block at 4x + y; dequantisation rows hold A, C, A, C, C, B, C, B.
//   Every transform adds to the prediction at dst and zeroes what it read.
// - Interpolation: `ref` is the block's co-located position in the bordered
//   reference plane; the routine adds the whole part of the vector itself
//   (quarter samples for luma, eighth samples for chroma).
#pragma once
#include <cstdint>

#include "codec/shared/h264_kernels.h"

namespace nqmvr {

// The motion arrays the current picture writes and reads: per 8x8 block a
// reference flag (0 the list's picture, -1 unused) and a vector (x, y).
struct AvcMotionArrays {
  int8_t* refFlags[2] = {};     // lists 0 and 1
  int8_t* curRefFlags[2] = {};  // the current macroblock's entries in them
  int16_t* mv[2] = {};
  int16_t* curMv[2] = {};
};

// A vector: x, y.
struct AvcMv {
  int16_t x, y;
};

// Dequantise, inverse-transform, add, clip (one 4x4 block, the four blocks
// of an 8x8 quadrant at +0, +16, +64, +80, or one chroma component).
#define avc_decl_residual_add_fn(name) \
  void(name)(uint8_t * dst, int16_t * coeffs, const int16_t* dequant, int32_t dstStride)

// All edges of one macroblock; chroma points at the two chroma origins
// (stride lumaStride / 2), tc0 rows hold five bytes for strengths 0..4.
#define avc_decl_deblock_mb_fn(name)                                                        \
  void(name)(uint8_t * luma, uint8_t* const* chroma, const h264k::EdgeStrengths* strengths, \
             int32_t lumaStride, int32_t alpha, int32_t beta, const uint8_t* tc0,           \
             int32_t chromaAlpha, int32_t chromaBeta, const uint8_t* chromaTc0)

// Second field from the first: dst row r = rounded average of src rows r and
// r + 1, the last row copied; both planes `width` samples per row.
#define avc_decl_line_average_fn(name) \
  void(name)(const uint8_t* src, uint8_t* dst, int32_t width, int32_t rows)

// Raises the four segments of a macroblock edge to 2 where the 4x4 block on
// either side has coefficients: cur and other give the four counts of each
// side, `step` apart.
#define avc_decl_bs_edge_coeff_fn(name) \
  void(name)(uint8_t * out, const int8_t* cur, const int8_t* other, int32_t step)

// Raises every internal edge segment to 2 where either adjacent 4x4 block
// has coefficients (counts: 16 luma blocks in raster order).
#define avc_decl_bs_inner_coeff_fn(name) void(name)(h264k::EdgeStrengths * s, const int8_t* counts)

// Motion strengths of one edge, per 8x8 block pair (two segments each): the
// p and q entries of the first pair (relative to the current macroblock's
// entries), `along` entries to the next pair.
#define avc_decl_bs_mv_fn(name)                                                           \
  void(name)(uint8_t * out, const AvcMotionArrays* m, int32_t p, int32_t q, int32_t along, \
             int32_t lists, int32_t limitY)

// Interpolation of one block (size fixed by the slot).
#define avc_decl_mc_fn(name) \
  void(name)(const uint8_t* ref, uint8_t* dst, int32_t refStride, int32_t dstStride, AvcMv mv)

typedef avc_decl_residual_add_fn(avc_residual_add_fn);
typedef avc_decl_deblock_mb_fn(avc_deblock_mb_fn);
typedef avc_decl_line_average_fn(avc_line_average_fn);
typedef avc_decl_bs_edge_coeff_fn(avc_bs_edge_coeff_fn);
typedef avc_decl_bs_inner_coeff_fn(avc_bs_inner_coeff_fn);
typedef avc_decl_bs_mv_fn(avc_bs_mv_fn);
typedef avc_decl_mc_fn(avc_mc_fn);

// In the order the set-up fills it.
struct AvcRoutineSlots {
  avc_residual_add_fn* idct4x4Add;
  avc_residual_add_fn* idct8x8Add;
  avc_residual_add_fn* idctChromaAdd;
  avc_deblock_mb_fn* deblockMb;
  avc_line_average_fn* lineAverage;
  avc_bs_edge_coeff_fn* bsTopCoeff;
  avc_bs_edge_coeff_fn* bsLeftCoeff;
  avc_bs_inner_coeff_fn* bsInnerCoeff;
  avc_bs_mv_fn* bsMvHorizontal;
  avc_bs_mv_fn* bsMvVertical;
  avc_mc_fn* lumaPut16x16;
  avc_mc_fn* lumaAvg16x16;
  avc_mc_fn* lumaPut16x8;
  avc_mc_fn* lumaAvg16x8;
  avc_mc_fn* lumaPut8x16;
  avc_mc_fn* lumaAvg8x16;
  avc_mc_fn* lumaPut8x8;
  avc_mc_fn* lumaAvg8x8;
  avc_mc_fn* chromaPut8x8;
  avc_mc_fn* chromaAvg8x8;
  avc_mc_fn* chromaPut8x4;
  avc_mc_fn* chromaAvg8x4;
  avc_mc_fn* chromaPut4x8;
  avc_mc_fn* chromaAvg4x8;
  avc_mc_fn* chromaPut4x4;
  avc_mc_fn* chromaAvg4x4;
};

// Feature flags: 1 MMX, 2 SSE, 4 SSE2.
uint32_t avc_cpu_features();
// Fills `slots` for the feature flags.
void avc_fill_routines(AvcRoutineSlots& slots, uint32_t features);
// The immutable table of a feature set.
const AvcRoutineSlots& avc_routinesFor(uint32_t features);
// The table of the processor's features (what a new context takes).
const AvcRoutineSlots* avc_init_cpu_funcs();

// ---- Portable forms ---------------------------------------------------------
// The transforms, the macroblock filter and line averaging are the kernels
// shared with decoder B.

avc_decl_bs_edge_coeff_fn(avc_bs_edge_coeff_c);
avc_decl_bs_inner_coeff_fn(avc_bs_inner_coeff_c);
avc_decl_bs_mv_fn(avc_bs_mv_c);
avc_decl_mc_fn(avc_luma_put16x16_c);
avc_decl_mc_fn(avc_luma_avg16x16_c);
avc_decl_mc_fn(avc_luma_put16x8_c);
avc_decl_mc_fn(avc_luma_avg16x8_c);
avc_decl_mc_fn(avc_luma_put8x16_c);
avc_decl_mc_fn(avc_luma_avg8x16_c);
avc_decl_mc_fn(avc_luma_put8x8_c);
avc_decl_mc_fn(avc_luma_avg8x8_c);
avc_decl_mc_fn(avc_chroma_put8x8_c);
avc_decl_mc_fn(avc_chroma_avg8x8_c);
avc_decl_mc_fn(avc_chroma_put8x4_c);
avc_decl_mc_fn(avc_chroma_avg8x4_c);
avc_decl_mc_fn(avc_chroma_put4x8_c);
avc_decl_mc_fn(avc_chroma_avg4x8_c);
avc_decl_mc_fn(avc_chroma_put4x4_c);
avc_decl_mc_fn(avc_chroma_avg4x4_c);

// ---- SSE2 forms (x86 builds only) -------------------------------------------
// The transforms, the macroblock filter and line averaging are the shared
// kernels' SSE2 forms; the interpolation forms call the shared SSE2 kernels;
// the strength forms are decoder A's own.

avc_decl_bs_edge_coeff_fn(avc_bs_edge_coeff_sse2);
avc_decl_bs_inner_coeff_fn(avc_bs_inner_coeff_sse2);
avc_decl_bs_mv_fn(avc_bs_mv_sse2);
avc_decl_mc_fn(avc_luma_put16x16_sse2);
avc_decl_mc_fn(avc_luma_avg16x16_sse2);
avc_decl_mc_fn(avc_luma_put16x8_sse2);
avc_decl_mc_fn(avc_luma_avg16x8_sse2);
avc_decl_mc_fn(avc_luma_put8x16_sse2);
avc_decl_mc_fn(avc_luma_avg8x16_sse2);
avc_decl_mc_fn(avc_luma_put8x8_sse2);
avc_decl_mc_fn(avc_luma_avg8x8_sse2);
avc_decl_mc_fn(avc_chroma_put8x8_sse2);
avc_decl_mc_fn(avc_chroma_avg8x8_sse2);
avc_decl_mc_fn(avc_chroma_put8x4_sse2);
avc_decl_mc_fn(avc_chroma_avg8x4_sse2);

}  // namespace nqmvr
