// H.264 luma six-tap and chroma bilinear interpolation, portable forms.
#include "codec/shared/h264_interpolation.h"

#include <cstring>

#include "codec/shared/h264_six_tap_cases.h"
#include "codec/shared/sample_math.h"

namespace nqmvr::h264k {
namespace {

// Builds each predicted block in a scratch buffer with rows 16 bytes apart, then copies it to the
// destination or averages it with what is there. The four public functions fix the operation at
// compile time, and Dispatch turns the run-time block size into template arguments for Run. Luma
// takes one or two six-tap passes chosen from kSixTapCases by the fractional position; chroma
// weights four neighbouring samples. Nothing is kept between calls.
inline int32_t Tap6(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f) {
  return a - 5 * b + 20 * c + 20 * d - 5 * e + f;
}

// The passes write W x H samples into rows of 16. Rows are formed in local
// arrays before they are stored, so that the compiler sees no aliasing and
// can vectorise the loops.

// Horizontal half sample right of each sample (b).
template <int W, int H>
void HalfHorizontal(uint8_t* out, const uint8_t* src, int32_t stride) {
  for (int y = 0; y < H; ++y) {
    const uint8_t* s = src + y * stride;
    int32_t sum[W];
    // The tap weights add up to 32, so a flat area of 100 sums to 3200 and (3200 + 16) >> 5 gives
    // 100 again. Sums range from -2550 to 10710, hence the clip after the shift.
    for (int x = 0; x < W; ++x) sum[x] = Tap6(s[x - 2], s[x - 1], s[x], s[x + 1], s[x + 2], s[x + 3]);
    for (int x = 0; x < W; ++x) out[16 * y + x] = Clip255((sum[x] + 16) >> 5);
  }
}

// Vertical half sample below each sample (h).
template <int W, int H>
void HalfVertical(uint8_t* out, const uint8_t* src, int32_t stride) {
  for (int y = 0; y < H; ++y) {
    const uint8_t* s = src + y * stride;
    int32_t sum[W];
    for (int x = 0; x < W; ++x)
      sum[x] = Tap6(s[x - 2 * stride], s[x - stride], s[x], s[x + stride], s[x + 2 * stride],
                    s[x + 3 * stride]);
    for (int x = 0; x < W; ++x) out[16 * y + x] = Clip255((sum[x] + 16) >> 5);
  }
}

// Centre half sample (j) from the unrounded horizontal sums of rows -2 .. H + 2.
template <int W, int H>
void HalfCentre(uint8_t* out, const uint8_t* src, int32_t stride) {
  // Row y holds the sums of source row y - 2, so output row y has its two centre taps at mid[y +
  // 2] and mid[y + 3]. Six taps over H output rows need H + 5 rows of sums.
  int32_t mid[H + 5][W];
  for (int y = 0; y < H + 5; ++y) {
    const uint8_t* s = src + (y - 2) * stride;
    for (int x = 0; x < W; ++x) mid[y][x] = Tap6(s[x - 2], s[x - 1], s[x], s[x + 1], s[x + 2], s[x + 3]);
  }
  for (int y = 0; y < H; ++y) {
    int32_t sum[W];
    for (int x = 0; x < W; ++x)
      sum[x] = Tap6(mid[y][x], mid[y + 1][x], mid[y + 2][x], mid[y + 3][x], mid[y + 4][x],
                    mid[y + 5][x]);
    // Two unrounded passes scale by 32 x 32 = 1024, so rounding happens once, here. Rounding the
    // first pass as well would change the result.
    for (int x = 0; x < W; ++x) out[16 * y + x] = Clip255((sum[x] + 512) >> 10);
  }
}

// The offset moves the source by whole samples before filtering: kS, with dy = 1, filters the row
// below. kNone must not get here, as its kind is kInteger and it would copy from one sample up and
// left.
template <int W, int H>
void RunPass(uint8_t* out, const uint8_t* src, int32_t stride, SixTapPassKind kind, int dx, int dy) {
  const uint8_t* p = src + dy * stride + dx;
  switch (kind) {
    case SixTapPassKind::kInteger:
      for (int y = 0; y < H; ++y) std::memcpy(out + 16 * y, p + y * stride, W);
      break;
    case SixTapPassKind::kHorizontal:
      HalfHorizontal<W, H>(out, p, stride);
      break;
    case SixTapPassKind::kVertical:
      HalfVertical<W, H>(out, p, stride);
      break;
    case SixTapPassKind::kCentre:
      HalfCentre<W, H>(out, p, stride);
      break;
  }
}

// The prediction of a W x H block at quarter phase (fx, fy) into rows of 16.
template <int W, int H>
void LumaPredictBlock(uint8_t* out, const uint8_t* src, int32_t stride, int fx, int fy) {
  // The vertical phase comes first in the index, and both phases must be 0..3. With fx = 3, fy = 2
  // the entry is kJ averaged with kM.
  const SixTapCase& c = kSixTapCases[fy][fx];
  RunPass<W, H>(out, src, stride, c.first.kind, c.first.dx, c.first.dy);
  if (c.second.dx < 0) return;
  alignas(16) uint8_t second[256];
  RunPass<W, H>(second, src, stride, c.second.kind, c.second.dx, c.second.dy);
  // Both passes are already rounded and clipped; their average rounds up, so 10 and 13 give 12.
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      out[16 * y + x] = uint8_t((out[16 * y + x] + second[16 * y + x] + 1) >> 1);
}

template <int W, int H>
void ChromaPredictBlock(uint8_t* out, const uint8_t* s, int32_t st, int dx, int dy) {
  // The weights always total 64: dx = 3, dy = 2 gives 30, 18, 10 and 6. The result therefore
  // cannot exceed 255 and needs no clip.
  const int32_t wa = (8 - dx) * (8 - dy), wb = dx * (8 - dy), wc = (8 - dx) * dy, wd = dx * dy;
  for (int y = 0; y < H; ++y) {
    const uint8_t* r0 = s + y * st;
    const uint8_t* r1 = r0 + st;
    uint8_t* o = out + 16 * y;
    // Only this case avoids reading the extra row and column; with just one of dx and dy zero they
    // are still read, at weight 0.
    if ((dx | dy) == 0) {
      std::memcpy(o, r0, W);
      continue;
    }
    for (int x = 0; x < W; ++x)
      o[x] = uint8_t((wa * r0[x] + wb * r0[x + 1] + wc * r1[x] + wd * r1[x + 1] + 32) >> 6);
  }
}

template <int W, int H>
void Store(uint8_t* dst, int32_t dstStride, const uint8_t* p) {
  for (int y = 0; y < H; ++y) std::memcpy(dst + y * dstStride, p + 16 * y, W);
}

// dst must already hold the samples to be averaged with.
template <int W, int H>
void Average(uint8_t* dst, int32_t dstStride, const uint8_t* p) {
  for (int y = 0; y < H; ++y) {
    uint8_t* d = dst + y * dstStride;
    uint8_t row[W];
    for (int x = 0; x < W; ++x) row[x] = uint8_t((d[x] + p[16 * y + x] + 1) >> 1);
    std::memcpy(d, row, W);
  }
}

enum class Op { kPutLuma, kAvgLuma, kPutChroma, kAvgChroma };

template <Op kOp, int W, int H>
void Run(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride, int fx, int fy) {
  // Sized for the largest block, 16 rows of 16. The prediction is finished before dst is written.
  alignas(16) uint8_t p[256];
  if constexpr (kOp == Op::kPutLuma || kOp == Op::kAvgLuma)
    LumaPredictBlock<W, H>(p, src, srcStride, fx, fy);
  else
    ChromaPredictBlock<W, H>(p, src, srcStride, fx, fy);
  if constexpr (kOp == Op::kPutLuma || kOp == Op::kPutChroma)
    Store<W, H>(dst, dstStride, p);
  else
    Average<W, H>(dst, dstStride, p);
}

template <Op kOp>
void Dispatch(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride, int fx,
              int fy, int w, int h) {
  if (w == 16 && h == 16) return Run<kOp, 16, 16>(dst, dstStride, src, srcStride, fx, fy);
  if (w == 16 && h == 8) return Run<kOp, 16, 8>(dst, dstStride, src, srcStride, fx, fy);
  if (w == 8 && h == 16) return Run<kOp, 8, 16>(dst, dstStride, src, srcStride, fx, fy);
  if (w == 8 && h == 8) return Run<kOp, 8, 8>(dst, dstStride, src, srcStride, fx, fy);
  if (w == 8 && h == 4) return Run<kOp, 8, 4>(dst, dstStride, src, srcStride, fx, fy);
  if (w == 4 && h == 8) return Run<kOp, 4, 8>(dst, dstStride, src, srcStride, fx, fy);
  // Reached by every size not matched above, so callers must pass one of the seven supported
  // sizes.
  Run<kOp, 4, 4>(dst, dstStride, src, srcStride, fx, fy);
}

}  // namespace

void luma_put_c(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride, int fx,
                int fy, int w, int h) {
  Dispatch<Op::kPutLuma>(dst, dstStride, src, srcStride, fx, fy, w, h);
}

void luma_avg_c(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride, int fx,
                int fy, int w, int h) {
  Dispatch<Op::kAvgLuma>(dst, dstStride, src, srcStride, fx, fy, w, h);
}

void chroma_put_c(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride, int dx,
                  int dy, int w, int h) {
  Dispatch<Op::kPutChroma>(dst, dstStride, src, srcStride, dx, dy, w, h);
}

void chroma_avg_c(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride, int dx,
                  int dy, int w, int h) {
  Dispatch<Op::kAvgChroma>(dst, dstStride, src, srcStride, dx, dy, w, h);
}

}  // namespace nqmvr::h264k
