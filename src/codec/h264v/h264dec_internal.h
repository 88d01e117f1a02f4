// Routines shared between the stages of the variant H.264 decoder.
#pragma once
#include <cstdint>

#include "codec/h264v/h264dec_context.h"

namespace nqmvr::h264v {

// ---- Working memory (h264dec_memory.cpp) ----
void H264Dec_SetupContext(H264DecContext* ctx, const H264DecParam* param);
// Bump allocation from the caller's block; null when it doesn't fit.
uint8_t* H264_arena_alloc(H264DecContext* ctx, uint64_t size);
// Carves every array in the fixed order; 1 or 0.
int32_t H264_init_buffers(H264DecContext* ctx);

// ---- Picture and field control (picture_control.cpp) ----
int32_t H264_decodeFrame(H264DecContext* ctx, const FrameHeader* header, uint8_t* payload,
                         const PicturePlanes* out);
int32_t H264_checkFrameHeader(H264DecContext* ctx, const FrameHeader* header);
void H264_eFrameUpdate(H264DecContext* ctx, uint32_t flags);
int32_t H264_decodePicture(H264DecContext* ctx, uint8_t* data, uint32_t length,
                           const PicturePlanes* target, int32_t bottom);
int32_t H264_setupPicture(H264DecContext* ctx, const PicturePlanes* target, int32_t iBottom);
int32_t H264_setQuantTables(H264DecContext* ctx);
void H264_choosePictureRoutines(H264DecContext* ctx);
int32_t H264_decodeMacroblocks(H264DecContext* ctx);
int32_t H264_decodeMacroblock(H264DecContext* ctx, int16_t* coeffs);
void H264_updateReference(H264DecContext* ctx);
void H264_swapRefPictures(RefPictureSet* set);
void H264_extendLumaBorders(const uint8_t* plane, uint8_t* dst, int32_t width, int32_t height);
void H264_extendChromaBorders(const uint8_t* plane, uint8_t* dst, int32_t width, int32_t height);
void H264_doubleLines(average_lines_fn* averageLines, const PicturePlanes* planes, int32_t width,
                      int32_t fieldHeight);
void H264_cropCopy(H264DecContext* ctx, const PicturePlanes* out);

// ---- Quantiser tables (quant_tables.cpp) ----
// Rows of eight factors; the 8x8 rows hold 24.
const int16_t* H264_standardDequantRow(int32_t qp);      // 0..51
const int16_t* H264_standard8x8DequantRow(int32_t qp);   // 12..51
const int16_t* H264_olderDequantRow(int32_t qp);         // -8..39
int32_t H264_standardChromaQp(int32_t qp);               // 0..51
int32_t H264_olderChromaQp(int32_t qp);                  // -8..39

// ---- Syntax "90" (slice_header_jm90.cpp, macroblock_jm90.cpp, residual_jm90.cpp) ----
int32_t H264_readSliceHeader(H264DecContext* ctx);
int32_t H264_JM90_readSliceHeader(H264DecContext* ctx);
int32_t H264_JM90_readMacroblock(H264DecContext* ctx, int16_t* coeffs);
int32_t H264_JM90_readCoeffsFromNAL(H264DecContext* ctx, int16_t* coeffs);
// Syntax "20" macroblock layer.
int32_t H264_JM20_readMacroblock(H264DecContext* ctx, int16_t* coeffs);

// ---- Reconstruction (reconstruct.cpp, intra_pred.cpp) ----
void H264_reconstructMacroblock(H264DecContext* ctx, int16_t* coeffs);
void H264_reconstructIntra(H264DecContext* ctx, int16_t* coeffs);
void H264_reconstructBidirectional(H264DecContext* ctx, int16_t* coeffs);
void H264_JM90_reconstructSkip(H264DecContext* ctx);
void H264_JM20_reconstructSkip(H264DecContext* ctx);

// Availability bits of the intra predictors.
inline constexpr uint32_t AVAIL_TOP = 1;
inline constexpr uint32_t AVAIL_LEFT = 2;
inline constexpr uint32_t AVAIL_TOP_RIGHT = 0x8000;

void H264_JM90_predictIntra4x4(uint8_t* dst, int32_t mode, int32_t stride, uint32_t avail);
void H264_JM20_predictIntra4x4(uint8_t* dst, int32_t mode, int32_t stride, uint32_t avail);
void H264_JM90_predictIntra8x8(const uint8_t* origin, uint8_t* buffer, int32_t mode,
                               int32_t stride, uint32_t avail);
void H264_JM20_predictIntra8x8(const uint8_t* origin, uint8_t* buffer, int32_t mode,
                               int32_t stride, uint32_t avail);
// 16x16 luma: 0 DC, 1 horizontal, 2 vertical, 3 plane; false for an unknown mode.
bool H264_predictIntra16x16(uint8_t* dst, int32_t mode, int32_t stride, uint32_t avail);
void H264_predictChroma(uint8_t* dst, int32_t stride, int32_t mode, uint32_t avail);
void H264_predictChromaPlane(uint8_t* dst, int32_t stride);

// Temporal post-filter hooks.
void H264_postFilterReset(H264DecContext* ctx);
void H264_temporalPostFilter(H264DecContext* ctx, const PicturePlanes* pictures, int32_t count,
                             int32_t force);

}  // namespace nqmvr::h264v
