// H.264 motion-compensation interpolation (portable forms) for blocks of
// 16x16, 16x8, 8x16, 8x8, 8x4, 4x8 and 4x4 samples: luma by the six-tap quarter-sample filter, chroma by the
// bilinear eighth-sample filter (ITU-T H.264 8.4.2.2). `src` is the block's
// whole-sample position in the reference; the filters read up to 2 samples
// left of and above it and 3 samples right of and below the block (luma),
// 1 sample right and below (chroma). The _avg forms store the rounded-up
// average of the prediction and what dst holds.
#pragma once
#include <cstdint>

namespace nqmvr::h264k {

void luma_put_c(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride, int fx,
                int fy, int w, int h);
void luma_avg_c(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride, int fx,
                int fy, int w, int h);
void chroma_put_c(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride, int dx,
                  int dy, int w, int h);
void chroma_avg_c(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride, int dx,
                  int dy, int w, int h);

// SSE2 forms of 16x16, 16x8, 8x16 and 8x8 luma interpolation (x86 builds
// only), equal to luma_put_c and luma_avg_c byte for byte. `ref` is the
// block's co-located position; the whole part of the quarter-sample vector
// (mvx, mvy) is added here.
#define H264K_DECL_LUMA_SSE2(name)                                                    \
  void name(uint8_t* dst, const uint8_t* ref, int32_t mvx, int32_t mvy, int32_t refStride, \
            int32_t dstStride)
H264K_DECL_LUMA_SSE2(luma_put16x16_sse2);
H264K_DECL_LUMA_SSE2(luma_avg16x16_sse2);
H264K_DECL_LUMA_SSE2(luma_put16x8_sse2);
H264K_DECL_LUMA_SSE2(luma_avg16x8_sse2);
H264K_DECL_LUMA_SSE2(luma_put8x16_sse2);
H264K_DECL_LUMA_SSE2(luma_avg8x16_sse2);
H264K_DECL_LUMA_SSE2(luma_put8x8_sse2);
H264K_DECL_LUMA_SSE2(luma_avg8x8_sse2);
#undef H264K_DECL_LUMA_SSE2
// SSE2 forms of chroma interpolation of 8 x rows blocks (rows 8 or 4),
// arguments as chroma_put_c and chroma_avg_c with w = 8.
void chroma_put8_sse2(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride,
                      int dx, int dy, int rows);
void chroma_avg8_sse2(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride,
                      int dx, int dy, int rows);
// The same for 4 x rows blocks (rows 8 or 4), w = 4.
void chroma_put4_sse2(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride,
                      int dx, int dy, int rows);
void chroma_avg4_sse2(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride,
                      int dx, int dy, int rows);

}  // namespace nqmvr::h264k
