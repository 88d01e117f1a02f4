// The stages of decoder A and what they hand each other.
#pragma once
#include <cstdint>

#include "codec/h264/avc_context.h"
#include "codec/h264/avc_slots.h"

namespace nqmvr {

// Type words of a macroblock.
inline constexpr uint16_t AVC_MB_I4X4 = 16;
inline constexpr uint16_t AVC_MB_I16X16 = 32;
inline constexpr uint16_t AVC_MB_SKIP = 0x200;
inline constexpr uint16_t AVC_MB_DIRECT = 0x400;
inline constexpr uint16_t AVC_MB_8X8REF0 = 0x800;
inline bool avc_is_intra(uint16_t t) { return t == AVC_MB_I4X4 || t == AVC_MB_I16X16; }

// Entries of a macroblock's 24 coefficient counts: 16 luma blocks (raster),
// 4 Cb, 4 Cr.
inline constexpr int kAvcCoeffBufferSize = 384;

// ---- Bit reader, NAL units (avc_bitstream.cpp) ----
uint32_t avc_read_ue(AvcBitReader* br);
int32_t avc_read_se(AvcBitReader* br);
uint32_t avc_read_bits(AvcBitReader* br, uint32_t n);
uint32_t avc_peek_bits(const AvcBitReader* br, uint32_t n);
void avc_skip_bits(AvcBitReader* br, uint32_t n);
// coded_block_pattern (me(v)) of an I_NxN (intra 1) or inter macroblock, or -1.
int32_t avc_read_cbp(AvcBitReader* br, int intra);
// Offset of the first slice payload byte (after the NAL header), or -1.
int32_t avc_scan_nal(AvcContext* ctx, uint8_t* data, uint32_t length);
// Removes emulation-prevention bytes in place; answers the bytes kept.
uint32_t avc_remove_emulation(uint8_t* data, uint32_t length);

// ---- Parameter sets and slice header (avc_params.cpp, avc_slice.cpp) ----
int avc_parse_sps(AvcContext* ctx, const uint8_t* data, uint32_t length);
int avc_parse_pps(AvcContext* ctx, const uint8_t* data, uint32_t length);
int avc_parse_slice_header(AvcContext* ctx);

// ---- Macroblock layer (avc_macroblock.cpp, avc_motion.cpp) ----
int avc_read_macroblock(AvcContext* ctx, int16_t* coeffs);
int avc_read_motion(AvcContext* ctx, uint16_t* typeWord);

// ---- CAVLC (avc_cavlc.cpp) ----
int avc_build_vlc_tables(AvcContext* ctx);  // 0 or -1
int avc_read_residual(AvcContext* ctx, int16_t* coeffs);
// One block of up to maxNumCoeff coefficients (16; 15 starting at the second
// scan entry; 4 for chroma DC, coefficient k landing at out[16k]), read with
// the table of nC (-1: chroma DC). *count receives TotalCoeff, 0 on failure.
int avc_read_block(AvcContext* ctx, int32_t maxNumCoeff, int32_t nC, int16_t* out, int32_t* count);

// ---- Reconstruction (avc_reconstruct.cpp, avc_intra.cpp) ----
// Dequantisation rows by QP: A, C, A, C, C, B, C, B.
const int16_t (&avc_dequant_rows())[52][8];
void avc_reconstruct_macroblock(AvcContext* ctx, int16_t* coeffs);
void avc_init_intra_routines(AvcContextRoutines* r);
void avc_init_motion_routines(AvcContextRoutines* r);
void avc_init_mc_routines(AvcContextRoutines* r);
// Asks the cache for the reference rows of the macroblock four on (every
// fourth inter macroblock, after its prediction).
void avc_prefetch_ahead(const AvcContext* ctx);

// ---- Deblocking (avc_deblock.cpp) ----
void avc_intra_strengths(uint8_t* record, int hasLeft, int hasTop, uint32_t interlaced);
void avc_inter_strengths(AvcContext* ctx, uint8_t* record, const uint16_t* typeWord, int hasLeft,
                         int hasTop, int32_t mbw);
void avc_deblock_picture(AvcContext* ctx);

}  // namespace nqmvr
