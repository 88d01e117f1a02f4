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

// The same three codes decoded from the next 32 bits of the stream: each
// answers what its reader answers and sets *length to the bits that reader
// passes (a coefficient token without a code passes 0 or its first 8 bits).
inline int32_t H264_decodeCoeffToken(uint32_t w, const VlcTable* table, uint32_t* length) {
  const int16_t* e = table->entries[w >> 24];
  if (e[1] > 0) {
    *length = uint32_t(e[1]);
    return e[0];
  }
  *length = 0;
  if (e[1] == 0) return -1;
  const int32_t m = -e[1];  // at most 8: the second level's bits follow the first 8
  *length = 8;
  const int16_t* s = table->entries[e[0] + int32_t((w << 8) >> (32 - m))];
  if (s[1] <= 0) return -1;
  *length = 8 + uint32_t(s[1]);
  return s[0];
}
inline int32_t H264_decodeTotalZeros(uint32_t w, const H264DecContext* ctx, int32_t t,
                                     uint32_t* length) {
  const int32_t k = kTotalZerosBits[t - 1];
  const uint8_t* e = ctx->totalZerosTables[t - 1] + 2 * (w >> (32 - k));
  *length = e[0];
  return e[1];
}
inline int32_t H264_decodeChromaDcTotalZeros(uint32_t w, int32_t t, uint32_t* length) {
  const h264k::cavlc::ShortLookup<3>& l = h264k::cavlc::kChromaDcTzLookup[t - 1];
  const uint32_t j = w >> 29;
  *length = l.length[j];
  return l.value[j];
}

// run_before decoded from the next 32 bits of the stream (only the first 11
// count): answers the run and sets *length to the bits it takes. A run above
// zerosLeft means no code.
inline int32_t H264_decodeRunBefore(uint32_t w, int32_t zerosLeft, uint32_t* length) {
  if (zerosLeft <= 6) {
    const h264k::cavlc::ShortLookup<3>& l = h264k::cavlc::kRunBeforeLookup[zerosLeft - 1];
    const uint32_t j = w >> 29;
    *length = l.length[j];
    return l.value[j];
  }
  if (w >= 0x20000000u) {  // three-bit codes 001..111 give runs 6..0
    *length = 3;
    return 7 - int32_t(w >> 29);
  }
  // Longer codes: 0001 is 7, 00001 is 8, ... up to 14 with 11 bits.
  const int32_t z = w ? __builtin_clz(w) : 32;
  if (z > 10) {
    *length = 11;
    return 15;  // no code: larger than any remainder, the caller refuses it
  }
  *length = uint32_t(z + 1);
  return z + 4;
}


}  // namespace nqmvr::h264v
