// Line averaging that builds a missing field from the field that was
// decoded (portable form).
#include <cstring>

#include "codec/shared/h264_kernels.h"

namespace nqmvr::h264k {

void average_lines_c(const uint8_t* src, uint8_t* dst, int32_t width, int32_t rows) {
  if (width <= 0 || rows <= 0) return;
  const size_t w = size_t(width);
  for (int32_t r = 0; r + 1 < rows; ++r) {
    const uint8_t* s0 = src + size_t(r) * w;
    const uint8_t* s1 = s0 + w;
    uint8_t* d = dst + size_t(r) * w;
    for (size_t x = 0; x < w; ++x) d[x] = uint8_t((s0[x] + s1[x] + 1) >> 1);
  }
  std::memcpy(dst + size_t(rows - 1) * w, src + size_t(rows - 1) * w, w);
}

}  // namespace nqmvr::h264k
