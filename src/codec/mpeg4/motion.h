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

// Luma block (size 16 or 8) at (x, y) of curPic predicted from the luma
// plane `ref` in half or quarter samples as the VOL codes them; `average`
// blends it into what curPic holds.
void mpeg4_predict_luma(Mpeg4Context* ctx, const uint8_t* ref, int32_t x, int32_t y, int32_t size,
                        Mpeg4Mv v, bool average, int32_t rounding);
// Half-sample chroma vector of a one-vector prediction.
Mpeg4Mv mpeg4_chroma_mv(Mpeg4Mv v, int32_t quarterSample);
// Half-sample chroma vector from the sum of four (half-sample) components.
Mpeg4Mv mpeg4_chroma_mv_of_sum(int32_t sx, int32_t sy);
// Both chroma blocks of the macroblock at (col, row) from `ref`.
void mpeg4_predict_chroma(Mpeg4Context* ctx, const Mpeg4Picture& ref, int32_t col, int32_t row,
                          Mpeg4Mv c, bool average, int32_t rounding);

}  // namespace nqmvr::mpeg4
