// SSE2 form of the line averaging that builds a missing field: 16-byte
// rounded averages of each row and the row below it, the last row copied.
#include <emmintrin.h>

#include <cstring>

#include "codec/shared/h264_kernels.h"
#include "codec/shared/x86/h264_sse2_helpers.h"

namespace nqmvr::h264k {

NQMVR_SSE2_ENTRY void average_lines_sse2(const uint8_t* src, uint8_t* dst, int32_t width,
                                         int32_t rows) {
  // Planes whose width is not a multiple of 32, or whose averaged part is not
  // a multiple of 64 bytes, take the portable form.
  if (width <= 0 || rows < 2 || width % 32 != 0 || (int64_t(width) * (rows - 2)) % 64 != 0) {
    average_lines_c(src, dst, width, rows);
    return;
  }
  const size_t w = size_t(width);
  for (size_t r = 0; r + 1 < size_t(rows); ++r) {
    const uint8_t* s0 = src + r * w;
    uint8_t* d = dst + r * w;
    for (size_t x = 0; x < w; x += 16)
      sse2::Store16(d + x, _mm_avg_epu8(sse2::Load16(s0 + x), sse2::Load16(s0 + w + x)));
  }
  std::memcpy(dst + size_t(rows - 1) * w, src + size_t(rows - 1) * w, w);
}

}  // namespace nqmvr::h264k
