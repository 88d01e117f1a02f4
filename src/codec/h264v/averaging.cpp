// Rounded averages of the two predictions of a bi-predicted block (portable
// forms).
#include <cstring>

#include "codec/h264v/routine_slots.h"

namespace nqmvr::h264v {
namespace {

// Each row is formed in a local array and then stored, so that the compiler
// sees no aliasing between the sources and the destination.
template <int kSize>
void AverageBlock(uint8_t* dst, const uint8_t* a, const uint8_t* b, int32_t dstStride) {
  for (int y = 0; y < kSize; ++y) {
    uint8_t row[kSize];
    for (int x = 0; x < kSize; ++x)
      row[x] = uint8_t((a[kSize * y + x] + b[kSize * y + x] + 1) >> 1);
    std::memcpy(dst + y * dstStride, row, kSize);
  }
}

}  // namespace

void H264_average16x16_c(uint8_t* dst, const uint8_t* a, const uint8_t* b, int32_t dstStride) {
  AverageBlock<16>(dst, a, b, dstStride);
}

void H264_average8x8_c(uint8_t* dst, const uint8_t* a, const uint8_t* b, int32_t dstStride) {
  AverageBlock<8>(dst, a, b, dstStride);
}

}  // namespace nqmvr::h264v
