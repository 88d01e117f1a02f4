// The JPEG decoder's routine slots, on the library's one scheme
// (common/routine_table.h): the inverse DCT with its output stage is the one
// slot. Its portable form (djpeg_idct.cpp) defines the result; the SSE2 form
// (x86/djpeg_idct_sse2.cpp) equals it bit for bit.
#pragma once
#include <cstdint>

namespace nqmvr {

// Dequantises one block of coefficients (natural order) by `quant`, runs the
// accurate integer inverse DCT and writes the 8x8 samples at rowBase + x,
// rows `stride` bytes apart, through rangeTable (the table that
// DJPEG_prepare_range_limit_table builds; the SSE2 form computes the same
// clamp itself but for blocks without AC terms). The block is left cleared,
// ready for the next MCU's coefficients.
#define djpeg_decl_idct_fn(name)                                                  \
  void(name)(int16_t* block, uint8_t* rowBase, uint32_t x, uint32_t stride, \
             const uint16_t* quant, const uint8_t* rangeTable)

typedef djpeg_decl_idct_fn(djpeg_idct_fn);

struct DjpegRoutines {
  djpeg_idct_fn* DJPEG_idct;
};

// The portable forms, then the SSE2 forms where the features allow.
void DJPEG_fillRoutines(DjpegRoutines& routines, uint32_t features);
// The table of a feature set, built once per process and never rewritten.
const DjpegRoutines& DJPEG_routinesFor(uint32_t features);

djpeg_decl_idct_fn(DJPEG_idct_islow);
djpeg_decl_idct_fn(DJPEG_idct_islow_sse2);  // x86 builds only

}  // namespace nqmvr
