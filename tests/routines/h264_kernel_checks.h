// Checks of the sample kernels both H.264 decoders' slots hold (the shared
// inverse transforms, macroblock filter and line averaging): the compare and
// timing calls of the routine harness, for either decoder's table.
#pragma once
#include <cstdint>

#include "codec/shared/h264_kernels.h"
#include "routine_harness.h"

namespace nqmvr::routines {

using ResidualAddFn = void(uint8_t* dst, int16_t* coeffs, const int16_t* dequant, int32_t stride);
using DeblockMbFn = void(uint8_t* luma, uint8_t* const* chroma, const h264k::EdgeStrengths* s,
                         int32_t lumaStride, int32_t alpha, int32_t beta, const uint8_t* tc0,
                         int32_t chromaAlpha, int32_t chromaBeta, const uint8_t* chromaTc0);
using AverageLinesFn = void(const uint8_t* src, uint8_t* dst, int32_t width, int32_t rows);

// Residuals of up to six 4x4 blocks with dequantisation tables of 24 factors.
void CompareResidual(ResidualAddFn* form, ResidualAddFn* ref, Rng& rng);
void CallResidual(ResidualAddFn* fn);
void CompareDeblockMb(DeblockMbFn* form, DeblockMbFn* ref, Rng& rng);
void CallDeblockMb(DeblockMbFn* fn);
void CompareAverageLines(AverageLinesFn* form, AverageLinesFn* ref, Rng& rng);
void CallAverageLines(AverageLinesFn* fn);

}  // namespace nqmvr::routines
