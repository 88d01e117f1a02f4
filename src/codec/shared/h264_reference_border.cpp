// The copy of a decoded plane into its bordered reference plane: each row
// copied with its first and last samples repeated over the side borders,
// then the first and last bordered rows repeated over the top and bottom.
// The border width is a constant of each form so that the side fills
// compile into a few straight stores rather than calls to memset.
#include <cstring>

#include "codec/shared/h264_kernels.h"

namespace nqmvr::h264k {
namespace {

template <int32_t B>
void CopyBordered(uint8_t* dst, int32_t ds, const uint8_t* src, int32_t ss, int32_t w,
                  int32_t h) {
  const size_t dStride = size_t(ds), sStride = size_t(ss);
  uint8_t* first = dst + size_t(B) * dStride;
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* d = first + size_t(y) * dStride;
    const uint8_t* s = src + size_t(y) * sStride;
    std::memset(d, s[0], B);
    std::memcpy(d + B, s, size_t(w));
    std::memset(d + B + w, s[w - 1], B);
  }
  const uint8_t* last = first + size_t(h - 1) * dStride;
  for (int32_t y = 0; y < B; ++y) {  // whole rows, any padding past the border too
    std::memcpy(dst + size_t(y) * dStride, first, dStride);
    std::memcpy(dst + size_t(B + h + y) * dStride, last, dStride);
  }
}

}  // namespace

void copy_bordered_luma(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride,
                        int32_t width, int32_t height) {
  CopyBordered<32>(dst, dstStride, src, srcStride, width, height);
}

void copy_bordered_chroma(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride,
                          int32_t width, int32_t height) {
  CopyBordered<16>(dst, dstStride, src, srcStride, width, height);
}

}  // namespace nqmvr::h264k
