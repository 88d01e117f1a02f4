// SSE2 forms of decoder B's prediction routines: the averages, each giving
// exactly the portable form's result; chroma prediction and the six-tap luma
// filter call the shared kernels' SSE2 forms.
#include <emmintrin.h>

#include "codec/h264v/routine_slots.h"
#include "codec/shared/h264_interpolation.h"
#include "codec/shared/x86/h264_sse2_helpers.h"

namespace nqmvr::h264v {
using namespace h264k::sse2;

NQMVR_SSE2_ENTRY void H264_average16x16_sse2(uint8_t* dst, const uint8_t* a, const uint8_t* b,
                                             int32_t dstStride) {
  for (int y = 0; y < 16; ++y)
    Store16(dst + y * dstStride, _mm_avg_epu8(Load16(a + 16 * y), Load16(b + 16 * y)));
}

NQMVR_SSE2_ENTRY void H264_average8x8_sse2(uint8_t* dst, const uint8_t* a, const uint8_t* b,
                                           int32_t dstStride) {
  for (int y = 0; y < 8; ++y)
    Store8(dst + y * dstStride, _mm_avg_epu8(Load8(a + 8 * y), Load8(b + 8 * y)));
}

void H264_chromaPred8x8_sse2(int32_t bx, int32_t by, int32_t chromaWidth, int32_t dstStride,
                             uint8_t* dst, MotionVector mv, const uint8_t* refPlane) {
  const int32_t stride = chromaWidth + 32;
  const int32_t u = 8 * bx + 128 + mv.x;  // 128: the border, in eighth samples
  const int32_t w = 8 * by + 128 + mv.y;
  const uint8_t* a = refPlane + (u >> 3) + (w >> 3) * stride;
  h264k::chroma_put8_sse2(dst, dstStride, a, stride, u & 7, w & 7, 8);
}

void H264_lumaSixTap16x16_sse2(uint8_t* dst, const uint8_t* ref, MotionVector mv,
                               int32_t refStride, int32_t dstStride) {
  h264k::luma_put16x16_sse2(dst, ref, mv.x, mv.y, refStride, dstStride);
}

}  // namespace nqmvr::h264v
