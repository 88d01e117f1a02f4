// 8x8 chroma prediction at eighth-sample positions (portable form): the
// H.264 bilinear chroma interpolation (the kernel shared with the
// constrained decoder) over a plane with a 16-sample border.
#include "codec/h264v/routine_slots.h"
#include "codec/shared/h264_interpolation.h"

namespace nqmvr::h264v {

void H264_chromaPred8x8_c(int32_t bx, int32_t by, int32_t chromaWidth, int32_t dstStride,
                          uint8_t* dst, MotionVector mv, const uint8_t* refPlane) {
  const int32_t stride = chromaWidth + 32;
  const int32_t u = 8 * bx + 128 + mv.x;  // 128: the border, in eighth samples
  const int32_t w = 8 * by + 128 + mv.y;
  const uint8_t* a = refPlane + (u >> 3) + (w >> 3) * stride;
  h264k::chroma_put_c(dst, dstStride, a, stride, u & 7, w & 7, 8, 8);
}

}  // namespace nqmvr::h264v
