// Building blocks of the syntax "20" macroblock layer (macroblock_jm20.cpp,
// residual_jm20.cpp).
#pragma once
#include <cstdint>

#include "codec/h264v/h264dec_context.h"
#include "codec/h264v/uvlc_jm20.h"

namespace nqmvr::h264v {

// Intra modes of a type-9 macroblock; false for a mode-pair codeword above 35.
bool H264_JM20_readIntra4x4Modes(H264DecContext* ctx);
bool H264_JM20_SetIntra8x8PredMode(H264DecContext* ctx);
// Direct vectors of a B macroblock from the co-located anchor vector scaled
// by bIndex / trp; false when trp is 0 (no anchor distance known).
bool H264_JM20_predictDirectMv(H264DecContext* ctx);

// One scan: run-level pairs of `code` until the end of block or until
// maxLevels levels were placed (the codeword after the last one is read and
// dropped). Position p = prev + run + 1 taken modulo `modulo` indexes
// `scan`; levels are stored as read into block[scan[p]]. Answers the count
// of levels placed.
int32_t H264_JM20_readScan(MsbBitReader* br, RunLevelCode code, int16_t* block, const uint8_t* scan,
                           int32_t prev, int32_t modulo, int32_t maxLevels);

// The residual of the current macroblock by its cbp.
void H264_JM20_readCoeffs(H264DecContext* ctx, int16_t* coeffs);
void H264_JM20_readLuma4x4(H264DecContext* ctx, int16_t* coeffs);
// A 4x4 block as the two halves of the double scan; levels placed.
int32_t H264_JM20_readDoubleScanQuadrant(MsbBitReader* br, int16_t* block);
void H264_JM20_readLuma8x8(H264DecContext* ctx, int16_t* coeffs);
void H264_JM20_readChromaDC(H264DecContext* ctx, int16_t* coeffs);
void H264_JM20_readChromaAC(H264DecContext* ctx, int16_t* coeffs);
// Appends the four watermark bytes hidden in the chroma AC levels.
void H264_extractWatermark(H264DecContext* ctx, const int16_t* coeffs);
// Bytes watermarkBuf holds (4 per macroblock of the coded frame).
uint32_t H264_watermarkCapacity(const H264DecContext* ctx);

}  // namespace nqmvr::h264v
