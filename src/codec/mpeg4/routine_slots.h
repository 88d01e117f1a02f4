// The MPEG-4 decoder's sample-level routines, in the library's one slot
// scheme (common/routine_table.h): each slot's signature is written once as
// an mpeg4_decl_*_fn macro, the slot table and every form are declared with
// it, and mpeg4_routinesFor hands out the immutable table of a feature set
// (portable forms, suffix _c, replaced by processor forms where a build has
// them); a context keeps the one chosen at its creation.
//
// Conventions:
// - Coefficient blocks: 64 signed 16-bit values in raster order (8 x row +
//   column), consecutive blocks 64 values apart. The inverse transforms clear
//   every block they consume.
// - Planes are bordered (16 luma, 8 chroma samples on every side); a plane
//   pointer is the visible origin, so a prediction may read at negative
//   offsets down to minus the border.
// - Vectors are in half samples of the plane predicted: the whole part is
//   mv >> 1 (arithmetic), the half flag mv & 1.
#pragma once
#include <cstdint>

namespace nqmvr::mpeg4 {

// Inverse DCT of n consecutive blocks, each written (put) or added (add)
// with clamping to 0..255 at dst[i] with stride[i].
#define mpeg4_decl_idct_fn(name) \
  void(name)(int16_t * blocks, uint8_t* const* dst, const int32_t* stride, int32_t n)

// Intra inverse quantisation of six blocks in place: DC by the luma (blocks
// 0-3) and chroma (4, 5) scalers, AC by the quantiser q (and, for the MPEG
// form, the intra weights at matrices[0..63]).
#define mpeg4_decl_dequant_intra_fn(name)                                                 \
  void(name)(int16_t * blocks, int32_t q, int32_t lumaDcScale, int32_t chromaDcScale, \
             const int16_t* matrices)

// 8x8 whole-sample copy and average (dst and src blocks, same stride).
#define mpeg4_decl_copy_fn(name) void(name)(uint8_t * dst, const uint8_t* src, int32_t stride)
#define mpeg4_decl_avg_fn(name) \
  void(name)(uint8_t * dst, const uint8_t* src, int32_t stride, int32_t rounding)

// Half-sample prediction of the block at (x, y) of the dst plane from the
// ref plane displaced by (mvx, mvy).
#define mpeg4_decl_hpel_fn(name)                                                       \
  void(name)(uint8_t * dst, const uint8_t* ref, int32_t x, int32_t y, int32_t mvx, \
             int32_t mvy, int32_t stride, int32_t rounding)

// Deblocking across one 8-sample block edge: `edge` is the first sample
// after a horizontal edge (lines are columns, rows -5..4) or a vertical one
// (lines are rows, columns -5..4); variant adds the smoothing of 0x10.
#define mpeg4_decl_edge_filter_fn(name) \
  void(name)(uint8_t * edge, int32_t stride, int32_t q, int32_t variant)

// Deinterlaced luma output: `lines` rows of `width` from the fields whose
// first lines are `top` and `bottom` (each `fieldStep` apart) into dst.
#define mpeg4_decl_deinterlace_fn(name)                                                     \
  void(name)(const uint8_t* top, const uint8_t* bottom, uint8_t* dst, int32_t width,      \
             int32_t lines, int32_t fieldStep, int32_t dstStride, int32_t mode)

typedef mpeg4_decl_idct_fn(idct_fn);
typedef mpeg4_decl_edge_filter_fn(edge_filter_fn);
typedef mpeg4_decl_deinterlace_fn(deinterlace_fn);
typedef mpeg4_decl_dequant_intra_fn(dequant_intra_fn);
typedef mpeg4_decl_copy_fn(copy_fn);
typedef mpeg4_decl_avg_fn(avg_fn);
typedef mpeg4_decl_hpel_fn(hpel_fn);

struct Mpeg4RoutineSlots {
  idct_fn* mpeg4_idct_put;
  idct_fn* mpeg4_idct_add;
  dequant_intra_fn* mpeg4_dequant_intra_h263;
  dequant_intra_fn* mpeg4_dequant_intra_mpeg;
  copy_fn* mpeg4_copy_8x8;
  avg_fn* mpeg4_avg_8x8;
  hpel_fn* mpeg4_hpel_8x8;
  hpel_fn* mpeg4_hpel_16x16;
  hpel_fn* mpeg4_hpel_avg_8x8;
  hpel_fn* mpeg4_hpel_avg_16x16;
  edge_filter_fn* mpeg4_filter_hedge;
  edge_filter_fn* mpeg4_filter_vedge;
  deinterlace_fn* mpeg4_deinterlace_output;
};

// Processor features: 1 MMX, 2 SSE, 4 SSE2.
uint32_t mpeg4_cpu_features();
// Writes the table of a feature set: portable forms, then those of each
// level the features allow.
void mpeg4_fill_routines(Mpeg4RoutineSlots& slots, uint32_t features);
// The table of a feature set, built once per process.
const Mpeg4RoutineSlots& mpeg4_routinesFor(uint32_t features);

// ---- Portable forms --------------------------------------------------------

mpeg4_decl_idct_fn(mpeg4_idct_put_c);
mpeg4_decl_idct_fn(mpeg4_idct_add_c);
mpeg4_decl_dequant_intra_fn(mpeg4_dequant_intra_h263_c);
mpeg4_decl_dequant_intra_fn(mpeg4_dequant_intra_mpeg_c);
mpeg4_decl_copy_fn(mpeg4_copy_8x8_c);
mpeg4_decl_avg_fn(mpeg4_avg_8x8_c);
mpeg4_decl_hpel_fn(mpeg4_hpel_8x8_c);
mpeg4_decl_hpel_fn(mpeg4_hpel_16x16_c);
mpeg4_decl_hpel_fn(mpeg4_hpel_avg_8x8_c);
mpeg4_decl_hpel_fn(mpeg4_hpel_avg_16x16_c);
mpeg4_decl_edge_filter_fn(mpeg4_filter_hedge_c);
mpeg4_decl_edge_filter_fn(mpeg4_filter_vedge_c);
mpeg4_decl_deinterlace_fn(mpeg4_deinterlace_output_c);

// ---- SIMD forms (x86 builds only) -----------------------------------------
// Each equals its portable form bit for bit.

mpeg4_decl_idct_fn(mpeg4_idct_put_sse2);
mpeg4_decl_idct_fn(mpeg4_idct_add_sse2);
mpeg4_decl_dequant_intra_fn(mpeg4_dequant_intra_h263_sse2);
mpeg4_decl_avg_fn(mpeg4_avg_8x8_sse2);
mpeg4_decl_hpel_fn(mpeg4_hpel_8x8_sse2);
mpeg4_decl_hpel_fn(mpeg4_hpel_16x16_sse2);
mpeg4_decl_hpel_fn(mpeg4_hpel_avg_8x8_sse2);
mpeg4_decl_hpel_fn(mpeg4_hpel_avg_16x16_sse2);

// One block transformed in place (the arithmetic of both idct forms).
void mpeg4_idct(int16_t* block);

}  // namespace nqmvr::mpeg4
