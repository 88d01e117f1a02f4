// Code lists and lookup tables of the CAVLC residual code and of the coded
// block pattern. The coefficient-token and total_zeros tables are built at
// creation inside the instance memory; the small codes are constant lookups.
#pragma once
#include <array>
#include <cstdint>

#include "codec/h264v/h264dec_context.h"
#include "codec/shared/h264_cavlc_codes.h"

namespace nqmvr::h264v {

// The code lists (shared with the constrained decoder).
using h264k::cavlc::VlcCode;
using h264k::cavlc::kCoeffTokenCodes;
using h264k::cavlc::kTotalZerosCodes;
using h264k::cavlc::kTotalZerosBits;
using h264k::cavlc::kCbpFromCode;

// Builds the four coefficient-token tables in ctx->vlcMem; 0 or -1.
int32_t H264_initCoeffTokenTables(H264DecContext* ctx);
// Builds the total_zeros lookups in ctx->totalZerosTables; 0 or -1.
int32_t H264_build_total_zeros_tables(H264DecContext* ctx);
// Both, coefficient tokens first; 0 or -1.
int32_t H264_build_cavld_tables(H264DecContext* ctx);

// Low-level builder (exposed for tests): reserves 2^bits entries and fills
// them from the codes whose leading bits equal prefix. Answers the start
// entry of the new table or -1 (conflicting codes, exhausted pool).
int32_t H264_buildVlcTable(H264DecContext* ctx, VlcTable* table, const VlcCode* codes,
                           int32_t count, int32_t bits, uint32_t prefix, int32_t prefixLength);

// Reading a coefficient token through table nC-class `which`: answers the
// symbol (4 * TotalCoeff + TrailingOnes) or -1 for no code.
int32_t H264_readCoeffTokenSymbol(BitReader* br, const VlcTable* table);
// Chroma DC (nC = -1) coefficient token; symbol or -1.
int32_t H264_readChromaDcCoeffToken(BitReader* br);
// total_zeros for TotalCoeff t (1..15) through the built lookups.
int32_t H264_readTotalZeros(BitReader* br, const H264DecContext* ctx, int32_t t);
// Chroma DC total_zeros for TotalCoeff t (1..3).
int32_t H264_readChromaDcTotalZeros(BitReader* br, int32_t t);
// run_before with zerosLeft remaining (>= 1).
int32_t H264_readRunBefore(BitReader* br, int32_t zerosLeft);


}  // namespace nqmvr::h264v
