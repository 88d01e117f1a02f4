// Code lists and lookup tables of the CAVLC residual code and of the coded
// block pattern. The coefficient-token and total_zeros tables are built at
// creation inside the instance memory; the small codes are constant lookups.
#pragma once
#include <array>
#include <cstdint>

#include "codec/h264v/h264dec_context.h"
#include "codec/shared/h264_cavlc_codes.h"
#include "codec/shared/h264_cavlc_reading.h"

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

// me(v) of the coded block pattern: column 0 intra 4x4, 1 inter; -1 for a
// value above 47.
int32_t H264_readCbp(MsbBitReader* br, int32_t column);

// Reading a coefficient token through table nC-class `which`: answers the
// symbol (4 * TotalCoeff + TrailingOnes) or -1 for no code.
int32_t H264_readCoeffTokenSymbol(MsbBitReader* br, const VlcTable* table);
// Chroma DC (nC = -1) coefficient token; symbol or -1.
int32_t H264_readChromaDcCoeffToken(MsbBitReader* br);
// total_zeros for TotalCoeff t (1..15) through the built lookups.
int32_t H264_readTotalZeros(MsbBitReader* br, const H264DecContext* ctx, int32_t t);
// Chroma DC total_zeros for TotalCoeff t (1..3).
int32_t H264_readChromaDcTotalZeros(MsbBitReader* br, int32_t t);
// run_before with zerosLeft remaining (>= 1).
int32_t H264_readRunBefore(MsbBitReader* br, int32_t zerosLeft);

// The same codes decoded from the next 32 bits of the stream (the shared
// CAVLC decoders): each answers what its reader answers and sets *length to
// the bits that reader passes.
inline int32_t H264_decodeCoeffToken(uint32_t w, const VlcTable* table, uint32_t* length) {
  return h264k::cavlc::DecodeCoeffToken(w, table->entries, length);
}
inline int32_t H264_decodeTotalZeros(uint32_t w, const H264DecContext* ctx, int32_t t,
                                     uint32_t* length) {
  return h264k::cavlc::DecodeTotalZeros(w, ctx->totalZerosTables, t, length);
}
using h264k::cavlc::DecodeChromaDcTotalZeros;
using h264k::cavlc::DecodeRunBefore;

}  // namespace nqmvr::h264v
