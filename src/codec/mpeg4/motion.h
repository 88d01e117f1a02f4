// Motion vectors of P-VOP macroblocks: prediction, differences, clipping.
#pragma once
#include <cstdint>

#include "codec/mpeg4/mpeg4_context.h"

namespace nqmvr::mpeg4 {

// Predicts and decodes the vector of luma block k (0..3) of the macroblock
// at (col, row) with the forward f_code; false on an invalid motion code.
bool mpeg4_decode_mv(Mpeg4Context* ctx, int32_t col, int32_t row, int32_t k, Mpeg4Mv* out,
                     int32_t packetStart);
// One vector difference (x then y); false on an invalid motion code.
bool mpeg4_read_mvd(MsbBitReader* r, int32_t fcode, int32_t* x, int32_t* y);
// Keeps the macroblock at (col, row) displaced by the vector inside the
// reference's border.
void mpeg4_clip_mv(Mpeg4Mv* mv, int32_t col, int32_t row, const Mpeg4Context* ctx);

}  // namespace nqmvr::mpeg4
