// Decoder B's sample-level routines: the fourteen slots, the records they
// read, and the helpers the macroblock code calls them through.
//
// The scheme is the library's one (common/routine_table.h): each slot's
// signature is written once, as an h264v_decl_*_fn macro; the slot table, the
// portable forms (suffix _c) and any SIMD forms (suffix _mmx, _sse, _sse2) are
// all declared with it. H264_routinesFor hands out the immutable table of a
// feature set; a context keeps the one chosen at its creation.
//
// Conventions shared with the picture and macroblock code:
// - Reference planes are bordered: luma by 32 samples on every side (stride
//   codedWidth + 64), chroma by 16 (stride codedWidth / 2 + 32). A plane
//   pointer (olderY, newerC1, ...) is the origin of the bordered plane.
// - Vectors are pairs of signed 16-bit quarter-sample components, x first
//   (MotionVector); for chroma the same numbers count eighth samples.
// - Coefficient blocks are signed 16-bit, 16-byte aligned; inside a 4x4
//   block the coefficient of horizontal frequency u and vertical frequency v
//   lies at 4u + v (8u + v in an 8x8 block). Every inverse transform adds to
//   the samples already at its destination and then zeroes what it consumed.
// - 4x4 dequantisation rows hold eight factors: coefficient (u, v) takes
//   row[v + 4 (u & 1)]. The 8x8 table holds three such rows of eight (row 0
//   for u % 4 == 0, row 1 for odd u, row 2 for u % 4 == 2), indexed by v.
#pragma once
#include <cstdint>

#include "codec/shared/h264_kernels.h"

namespace nqmvr::h264v {

// One motion vector: quarter luma samples (eighth chroma samples), x first.
// The vector arrays of the context (mv, mvFwd, mvBwd, directMvFwd,
// directMvBwd) are arrays of this record, one per macroblock.
struct MotionVector {
  int16_t x;
  int16_t y;
};
static_assert(sizeof(MotionVector) == 4);

// Per-macroblock record of the picture (or field) being decoded.
struct MbInfo {
  uint16_t mbType;       // 0 skipped/direct, 1..5 inter, 9 intra 4x4 (8x8), 10 intra 16x16
  uint16_t codedBlocks;  // bit k: luma 4x4 block k (raster order) has coefficients
};
static_assert(sizeof(MbInfo) == 4);

inline constexpr uint16_t MB_TYPE_INTRA4X4 = 9;
inline constexpr uint16_t MB_TYPE_INTRA16X16 = 10;

// Boundary strengths of one macroblock (the shared kernels' record).
using h264k::EdgeStrengths;

struct DeblockPicture;

// ---- Slot signatures -------------------------------------------------------

// Inverse transform with built-in dequantisation, added to dst, coefficients
// cleared. Used by idct4x4Add, idct4x4Add8x8 (coeffs: the quadrant's first
// 4x4 block; the others follow at +16, +64, +80), idct8x8Add (dequant: the
// 24-entry 8x8 table) and chromaResidual8x8 (coeffs: the plane's four 4x4
// blocks, 64 values).
#define h264v_decl_residual_add_fn(name) \
  void(name)(uint8_t * dst, int16_t * coeffs, const int16_t* dequant, int32_t dstStride)

// 16x16 luma prediction. ref is the macroblock's co-located position in the
// bordered reference plane; the routine adds the vector's integer part
// (mv >> 2) itself and works at its phase (mv & 3).
#define h264v_decl_luma_mc_fn(name)                                                 \
  void(name)(uint8_t * dst, const uint8_t* ref, MotionVector mv, int32_t refStride, \
             int32_t dstStride)

// 8x8 chroma prediction at block position (bx, by) in chroma samples from the
// bordered plane whose origin is refPlane; the reference stride is
// chromaWidth + 32.
#define h264v_decl_chroma_mc_fn(name)                                                       \
  void(name)(int32_t bx, int32_t by, int32_t chromaWidth, int32_t dstStride, uint8_t * dst, \
             MotionVector mv, const uint8_t* refPlane)

// Rounded average of two contiguous blocks (rows of 16, or of 8, bytes).
#define h264v_decl_average_fn(name) \
  void(name)(uint8_t * dst, const uint8_t* a, const uint8_t* b, int32_t dstStride)

// Loop filter over a whole picture (modes 0, and 1/2 through deblockMacroblock).
#define h264v_decl_deblock_picture_fn(name) void(name)(const DeblockPicture* pic)

// All edges of one macroblock (loop-filter modes 1 and 2). chroma points at
// the macroblock's origins in the two chroma planes (stride lumaStride / 2);
// tc0 rows hold five bytes, for strengths 0..4.
#define h264v_decl_deblock_mb_fn(name)                                               \
  void(name)(uint8_t * luma, uint8_t* const* chroma, const EdgeStrengths* strengths, \
             int32_t lumaStride, int32_t alpha, int32_t beta, const uint8_t* tc0,    \
             int32_t chromaAlpha, int32_t chromaBeta, const uint8_t* chromaTc0)

// Temporal post-filter of one 16x16 luma block. map points at the entry of
// the macroblock's top-left 4x4 block (mapStride entries per map row, a
// border entry on every side); thresholds: four copies each of T1, T2, T3.
#define h264v_decl_post_filter_mb_fn(name)                                                         \
  void(name)(uint8_t * cur, const uint8_t* prev, int32_t stride, uint16_t* map, int32_t mapStride, \
             const uint16_t* thresholds)

// Builds a missing field: dst row r = rounded average of src rows r and r + 1,
// the last row copied. Both planes have `width` samples per row.
#define h264v_decl_average_lines_fn(name) \
  void(name)(const uint8_t* src, uint8_t* dst, int32_t width, int32_t rows)

typedef h264v_decl_residual_add_fn(residual_add_fn);
typedef h264v_decl_luma_mc_fn(luma_mc_fn);
typedef h264v_decl_chroma_mc_fn(chroma_mc_fn);
typedef h264v_decl_average_fn(average_fn);
typedef h264v_decl_deblock_picture_fn(deblock_picture_fn);
typedef h264v_decl_deblock_mb_fn(deblock_mb_fn);
typedef h264v_decl_post_filter_mb_fn(post_filter_mb_fn);
typedef h264v_decl_average_lines_fn(average_lines_fn);

// What the deblocking filter reads of a decoded picture or field. The
// picture-control code fills one from the context right before calling the
// context's deblockPicture routine (the filter needs nothing else of it).
struct DeblockPicture {
  uint8_t* y;              // current luma plane, stride codedWidth
  uint8_t* c1;             // first chroma plane (Cb of the stream), stride codedWidth / 2
  uint8_t* c2;             // second chroma plane
  int32_t codedWidth;      // luma width in samples, a multiple of 16
  int32_t codedHeight;     // luma rows of the picture or field
  int32_t qp;              // picture quantiser as in the context
  int32_t picType;         // 0 P, 1 B, 2 I
  uint32_t lfFullRange;    // 1: H.264 tables of QP 0..51 (loop-filter mode 2)
  uint32_t syntaxVersion;  // 90 or 20
  uint32_t interlaced;     // field pictures (syntax "90" uses field vector limits)
  uint32_t encoderFlags;   // bit 3: 8x8 transform
  const MbInfo* mbInfo;    // one record per macroblock, raster order
  // Vectors and reference flags, one entry per macroblock (as in the context).
  const MotionVector* mv;  // P pictures: curRefSet->mv
  const MotionVector* mvFwd;
  const MotionVector* mvBwd;
  const MotionVector* directMvFwd;  // syntax "20" direct macroblocks
  const MotionVector* directMvBwd;
  const int8_t* refIdxFwd;
  const int8_t* refIdxBwd;
  // Loop-filter modes 1 and 2: the context's deblockMacroblock slot.
  deblock_mb_fn* deblockMacroblock;
};

// ---- The slot table --------------------------------------------------------

// In the order in which the installation assigns the portable forms.
struct H264RoutineSlots {
  residual_add_fn* H264_idct4x4Add;
  residual_add_fn* H264_idct4x4Add8x8;
  residual_add_fn* H264_idct8x8Add;
  residual_add_fn* H264_chromaResidual8x8;
  luma_mc_fn* H264_lumaBilinear16x16;
  luma_mc_fn* H264_lumaSixTap16x16;
  luma_mc_fn* H264_lumaFourTap16x16;
  chroma_mc_fn* H264_chromaPred8x8;
  average_fn* H264_average16x16;
  average_fn* H264_average8x8;
  deblock_picture_fn* H264_deblockPictureLegacy;
  deblock_mb_fn* H264_deblockMacroblock;
  post_filter_mb_fn* H264_postFilterMacroblock;
  average_lines_fn* H264_averageLines;
};

// Fills every slot for a feature set (CPU_FEATURE_* bits): the portable
// forms, then the MMX, SSE and SSE2 forms in that order as the set allows.
void H264_fillRoutines(H264RoutineSlots& slots, uint32_t features);

// The table for a feature set, built once per process and never rewritten.
const H264RoutineSlots& H264_routinesFor(uint32_t features);

// Magnitudes of the four-tap filter's taps for the SIMD four-tap form:
// 4 x 3, 4 x 9, 4 x 18, 4 x 53, then 8 of each; 64-byte aligned.
extern const int16_t* const H264_fourTapWords;

// ---- Portable forms --------------------------------------------------------
// The transforms and the macroblock filter are the kernels shared with the
// constrained decoder.

inline constexpr residual_add_fn* H264_idct4x4Add_c = h264k::idct4x4_add_c;
inline constexpr residual_add_fn* H264_idct4x4Add8x8_c = h264k::idct4x4_add_8x8_c;
inline constexpr residual_add_fn* H264_idct8x8Add_c = h264k::idct8x8_add_c;
inline constexpr residual_add_fn* H264_chromaResidual8x8_c = h264k::chroma_residual_8x8_c;
h264v_decl_luma_mc_fn(H264_lumaBilinear16x16_c);
h264v_decl_luma_mc_fn(H264_lumaSixTap16x16_c);
h264v_decl_luma_mc_fn(H264_lumaFourTap16x16_c);
h264v_decl_chroma_mc_fn(H264_chromaPred8x8_c);
h264v_decl_average_fn(H264_average16x16_c);
h264v_decl_average_fn(H264_average8x8_c);
h264v_decl_deblock_picture_fn(H264_deblockPictureLegacy_c);
inline constexpr deblock_mb_fn* H264_deblockMacroblock_c = h264k::deblock_mb_c;
h264v_decl_post_filter_mb_fn(H264_postFilterMacroblock_c);
inline constexpr average_lines_fn* H264_averageLines_c = h264k::average_lines_c;

// ---- SIMD forms (x86 builds only) -------------------------------------------
// Each equals its portable form bit for bit.

inline constexpr residual_add_fn* H264_idct4x4Add8x8_sse2 = h264k::idct4x4_add_8x8_sse2;
inline constexpr residual_add_fn* H264_idct8x8Add_sse2 = h264k::idct8x8_add_sse2;
inline constexpr residual_add_fn* H264_chromaResidual8x8_sse2 = h264k::chroma_residual_8x8_sse2;
h264v_decl_luma_mc_fn(H264_lumaSixTap16x16_sse2);
h264v_decl_chroma_mc_fn(H264_chromaPred8x8_sse2);
h264v_decl_average_fn(H264_average16x16_sse2);
h264v_decl_average_fn(H264_average8x8_sse2);
inline constexpr deblock_mb_fn* H264_deblockMacroblock_sse2 = h264k::deblock_mb_sse2;
// Serves planes whose width is a multiple of 32 and whose first rows - 2
// lines are a multiple of 64 bytes; hands other planes to the portable form.
inline constexpr average_lines_fn* H264_averageLines_sse2 = h264k::average_lines_sse2;

// Taps of the four-tap filter by phase, for samples at offsets -1, 0, +1, +2.
extern const int32_t H264_fourTapTable[4][4];

// ---- Called by the macroblock and picture code -----------------------------

// Loop-filter modes 1 and 2 over the whole picture, macroblock by macroblock
// through pic->deblockMacroblock. The context's deblockPicture routine is
// this or the H264_deblockPictureLegacy slot.
h264v_decl_deblock_picture_fn(H264_deblockPicture);

// Boundary strengths of the macroblock at (mbX, mbY); left and top edges of
// the picture's first column and row come out 0.
void H264_edgeStrengths(const DeblockPicture* pic, EdgeStrengths* strengths, int32_t mbX,
                        int32_t mbY);

// The walk of every loop-filter mode: fn(luma, chromaOffset, strengths) for
// each macroblock in raster order, with the macroblock's luma origin, the
// offset of its origin in either chroma plane and its boundary strengths.
template <class Fn>
void H264_forEachDeblockMacroblock(const DeblockPicture* pic, Fn&& fn) {
  const int32_t w = pic->codedWidth, cw = w / 2;
  for (int32_t mbY = 0; mbY < pic->codedHeight / 16; ++mbY)
    for (int32_t mbX = 0; mbX < w / 16; ++mbX) {
      EdgeStrengths s;
      H264_edgeStrengths(pic, &s, mbX, mbY);
      fn(pic->y + size_t(16 * mbY) * size_t(w) + size_t(16 * mbX),
         size_t(8 * mbY) * size_t(cw) + size_t(8 * mbX), s);
    }
}

// Motion-compensated 16x16 luma prediction through one of the three luma
// slots (the context's lumaMc). refPlane is the bordered reference plane's
// origin, the macroblock at (pixX, pixY) in a picture of codedWidth x
// codedHeight. When the filter would read outside the bordered plane (a far
// direct or skip vector), the block is predicted from a window whose
// coordinates are clamped into the plane; otherwise the slot reads the plane
// directly and the result is the slot's own.
void H264_predictLuma16x16(luma_mc_fn* mc, uint8_t* dst, int32_t dstStride, const uint8_t* refPlane,
                           int32_t codedWidth, int32_t codedHeight, int32_t pixX, int32_t pixY,
                           MotionVector mv);

// Motion-compensated 8x8 chroma prediction through a chromaPred8x8 form,
// with the same clamping: chroma block at (bx, by) chroma samples in a plane
// of chromaWidth x chromaHeight (without its 16-sample border).
void H264_predictChroma8x8(chroma_mc_fn* mc, uint8_t* dst, int32_t dstStride,
                           const uint8_t* refPlane, int32_t chromaWidth, int32_t chromaHeight,
                           int32_t bx, int32_t by, MotionVector mv);

}  // namespace nqmvr::h264v
