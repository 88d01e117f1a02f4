// Motion-compensated prediction of one macroblock through the prediction
// slots, kept inside the bordered reference plane: a vector whose filter
// window would leave the plane (direct and skip vectors are not clamped by
// the stream syntax) is served from a copy of the window with its
// coordinates clamped into the plane, which continues the border's
// replicated edge samples. Inside the plane the slot reads it directly.
#include <algorithm>

#include "codec/h264v/routine_slots.h"

namespace nqmvr::h264v {
namespace {

constexpr int32_t kLumaBorder = 32;
constexpr int32_t kChromaBorder = 16;

// The widest luma filter (six-tap) reads 2 samples before and 3 after the
// 16x16 block, in each direction.
constexpr int32_t kLumaBefore = 2;
constexpr int32_t kLumaSpan = 16 + 5;
// Chroma reads the 8x8 block and one sample right and below.
constexpr int32_t kChromaSpan = 9;

constexpr int32_t kWindowStride = 32;
// The chroma slot called for block (0, 0) with width 0 uses this stride.
static_assert(kWindowStride == 0 + 2 * kChromaBorder);

// Copies rows y0 .. y0 + span - 1 and columns x0 .. x0 + span - 1 of a plane
// of w x h samples into win, each coordinate clamped into the plane.
void CopyClampedWindow(uint8_t* win, const uint8_t* plane, int32_t w, int32_t h, int32_t x0,
                       int32_t y0, int32_t span) {
  for (int32_t r = 0; r < span; ++r) {
    const uint8_t* row = plane + size_t(std::clamp(y0 + r, 0, h - 1)) * size_t(w);
    for (int32_t c = 0; c < span; ++c)
      win[r * kWindowStride + c] = row[std::clamp(x0 + c, 0, w - 1)];
  }
}

inline bool Inside(int32_t first, int32_t span, int32_t size) {
  return first >= 0 && first + span <= size;
}

}  // namespace

void H264_predictLuma16x16(luma_mc_fn* mc, uint8_t* dst, int32_t dstStride, const uint8_t* refPlane,
                           int32_t codedWidth, int32_t codedHeight, int32_t pixX, int32_t pixY,
                           MotionVector mv) {
  const int32_t stride = codedWidth + 2 * kLumaBorder;
  const int32_t rows = codedHeight + 2 * kLumaBorder;
  const int32_t bx = pixX + kLumaBorder, by = pixY + kLumaBorder;
  const int32_t x0 = bx + (mv.x >> 2) - kLumaBefore;
  const int32_t y0 = by + (mv.y >> 2) - kLumaBefore;
  if (Inside(x0, kLumaSpan, stride) && Inside(y0, kLumaSpan, rows)) {
    mc(dst, refPlane + size_t(by) * size_t(stride) + size_t(bx), mv, stride, dstStride);
    return;
  }
  alignas(16) uint8_t win[kLumaSpan * kWindowStride];
  CopyClampedWindow(win, refPlane, stride, rows, x0, y0, kLumaSpan);
  const MotionVector phase{int16_t(mv.x & 3), int16_t(mv.y & 3)};
  mc(dst, win + kLumaBefore * kWindowStride + kLumaBefore, phase, kWindowStride, dstStride);
}

void H264_predictChroma8x8(chroma_mc_fn* mc, uint8_t* dst, int32_t dstStride,
                           const uint8_t* refPlane, int32_t chromaWidth, int32_t chromaHeight,
                           int32_t bx, int32_t by, MotionVector mv) {
  const int32_t stride = chromaWidth + 2 * kChromaBorder;
  const int32_t rows = chromaHeight + 2 * kChromaBorder;
  const int32_t x0 = (8 * (bx + kChromaBorder) + mv.x) >> 3;
  const int32_t y0 = (8 * (by + kChromaBorder) + mv.y) >> 3;
  if (Inside(x0, kChromaSpan, stride) && Inside(y0, kChromaSpan, rows)) {
    mc(bx, by, chromaWidth, dstStride, dst, mv, refPlane);
    return;
  }
  // The slot addresses its reference as origin + 16 + 16 * (width + 32) for
  // block (0, 0) at a vector's fraction; with width 0 that is a window of
  // stride 32 whose block starts at row 16, column 16.
  alignas(16) uint8_t win[(kChromaBorder + kChromaSpan) * kWindowStride];
  CopyClampedWindow(win + kChromaBorder * kWindowStride + kChromaBorder, refPlane, stride, rows, x0,
                    y0, kChromaSpan);
  const MotionVector phase{int16_t(mv.x & 7), int16_t(mv.y & 7)};
  mc(0, 0, 0, dstStride, dst, phase, win);
}

}  // namespace nqmvr::h264v
