// MPEG-4 visual decoder (video format 3): rectangular video object layers
// with I-, P- and B-VOPs, H.263 and MPEG quantisation, half- and
// quarter-sample motion, four vectors per macroblock, AC/DC prediction,
// interlaced texture (field DCT, alternate scan; the luma handed out
// deinterlaced) and video packets; an optional deblocking post-filter.
//
// The decoder never allocates: its context, pictures and arrays are carved
// out of one block the caller supplies (size from MPEG4_GetMemSize), and it
// has no destroy call; the caller frees the block. It never prints.
#pragma once
#include <cstdint>

#include "common/decoder_params.h"

namespace nqmvr {

struct Mpeg4Context;

inline constexpr int32_t MPEG4_OK = 1;
inline constexpr int32_t MPEG4_ERR_NULL_PARAM = int32_t(0x80000000u);
inline constexpr int32_t MPEG4_ERR_MEMORY = int32_t(0x80000001u);
inline constexpr int32_t MPEG4_ERR_WIDTH = int32_t(0x80000002u);
inline constexpr int32_t MPEG4_ERR_HEIGHT = int32_t(0x80000003u);
inline constexpr int32_t MPEG4_ERR_VOL_SIZE = int32_t(0x80000004u);
inline constexpr int32_t MPEG4_ERR_UNSUPPORTED = int32_t(0x80000005u);
inline constexpr int32_t MPEG4_ERR_NO_VOP = int32_t(0x80000006u);
inline constexpr int32_t MPEG4_ERR_MACROBLOCK = int32_t(0x80000007u);

// Writes param->memSize; 1, or MPEG4_ERR_NULL_PARAM / _WIDTH / _HEIGHT for a
// record the decoder cannot serve.
int32_t MPEG4_GetMemSize(Mpeg4Param* param);
// Lays the decoder out in param->memory (param->memSize bytes).
int32_t MPEG4_Create(Mpeg4Param* param, Mpeg4Context** context);
// Decodes one group: `data` is its first FrameHeader, `length` the bytes
// from there to the end of the group. Writes up to three pictures of
// width x height x 3/2 bytes (planes Y, Cr, Cb) back to back into `out`;
// answers the number written, 0 on failure.
int32_t MPEG4_DecodeGroupToBuffer(Mpeg4Context* context, const uint8_t* data, int32_t length,
                                  int32_t groupMode, uint8_t* out);
int32_t MPEG4_SetDeblock(Mpeg4Context* context, int32_t on);
int32_t MPEG4_SetDeblockMode(Mpeg4Context* context, int32_t on);
int32_t MPEG4_SetBDecodeNum(Mpeg4Context* context, int32_t n);
int32_t MPEG4_SetWatermarkDetect(Mpeg4Context* context, int32_t on);

}  // namespace nqmvr
