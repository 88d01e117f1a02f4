// Quarter-sample luma prediction: the 8-tap half-sample filter
// (-1, 3, -6, 20, 20, -6, 3, -1) / 32 run as one-dimensional passes over a
// block, with the block's own edges mirrored, optionally averaged with the
// nearest whole sample for the quarter positions.
#include "codec/mpeg4/quarter_sample.h"

namespace nqmvr::mpeg4 {

namespace {

// Averaging of the filtered half sample: none, with s[i] (a quarter after
// s[i]) or with s[i + 1] (three quarters after it).
enum QuarterAvg { kHalf = 0, kNear = 1, kNext = 2 };

inline int32_t ClipHalf(int32_t v) { return v < 0 ? 0 : (v > 8160 ? 255 : v >> 5); }

// One pass over `lines` lines of N outputs each. Horizontal passes step
// along a row (sample step 1) and move down a row per line; vertical passes
// step down a column (sample step `stride`) and move right per line.
template <int N, bool Vertical, int Avg, bool Blend>
void Pass(uint8_t* dst, const uint8_t* src, int32_t lines, int32_t stride, int32_t r) {
  const int32_t step = Vertical ? stride : 1;
  const int32_t lineStep = Vertical ? 1 : stride;
  for (int32_t l = 0; l < lines; ++l, dst += lineStep, src += lineStep) {
    // The N + 1 samples of the line, mirrored three deep at both ends.
    int32_t e[N + 7];
    for (int j = 0; j <= N; ++j) e[j + 3] = src[j * step];
    e[2] = e[3], e[1] = e[4], e[0] = e[5];
    e[N + 4] = e[N + 3], e[N + 5] = e[N + 2], e[N + 6] = e[N + 1];
    const int32_t* s = e + 3;
    for (int i = 0; i < N; ++i) {
      const int32_t sum = -s[i - 3] + 3 * s[i - 2] - 6 * s[i - 1] + 20 * s[i] + 20 * s[i + 1] -
                          6 * s[i + 2] + 3 * s[i + 3] - s[i + 4];
      int32_t v = ClipHalf(sum + 16 - r);
      if (Avg == kNear) v = (v + s[i] + 1 - r) >> 1;
      if (Avg == kNext) v = (v + s[i + 1] + 1 - r) >> 1;
      uint8_t* d = dst + i * step;
      *d = uint8_t(Blend ? (*d + v + 1) >> 1 : v);
    }
  }
}

template <bool Blend>
constexpr qpel_pass_fn* kHalfTable[12] = {
    Pass<16, false, kHalf, Blend>, Pass<16, false, kNear, Blend>, Pass<16, false, kNext, Blend>,
    Pass<16, true, kHalf, Blend>,  Pass<16, true, kNear, Blend>,  Pass<16, true, kNext, Blend>,
    Pass<8, false, kHalf, Blend>,  Pass<8, false, kNear, Blend>,  Pass<8, false, kNext, Blend>,
    Pass<8, true, kHalf, Blend>,   Pass<8, true, kNear, Blend>,   Pass<8, true, kNext, Blend>,
};

constexpr qpel_pass_fn* kPassTable[24] = {
    kHalfTable<false>[0], kHalfTable<false>[1], kHalfTable<false>[2],  kHalfTable<false>[3],
    kHalfTable<false>[4], kHalfTable<false>[5], kHalfTable<false>[6],  kHalfTable<false>[7],
    kHalfTable<false>[8], kHalfTable<false>[9], kHalfTable<false>[10], kHalfTable<false>[11],
    kHalfTable<true>[0],  kHalfTable<true>[1],  kHalfTable<true>[2],   kHalfTable<true>[3],
    kHalfTable<true>[4],  kHalfTable<true>[5],  kHalfTable<true>[6],   kHalfTable<true>[7],
    kHalfTable<true>[8],  kHalfTable<true>[9],  kHalfTable<true>[10],  kHalfTable<true>[11],
};

// Pass index by fraction: horizontal k for fx = 1, 2, 3, vertical for fy.
constexpr int32_t kHorizontalPass[4] = {0, 1, 0, 2};
constexpr int32_t kVerticalPass[4] = {0, 4, 3, 5};

template <int N, bool Avg>
void QpelBlock(const Mpeg4RoutineSlots& slots, uint8_t* dst, const uint8_t* ref,
               uint8_t* scratch, int32_t x, int32_t y, int32_t mvx, int32_t mvy, int32_t stride,
               int32_t rounding) {
  uint8_t* d = dst + y * stride + x;
  const uint8_t* s = ref + (y + (mvy >> 2)) * stride + x + (mvx >> 2);
  const int32_t fx = mvx & 3, fy = mvy & 3;
  const int32_t base = N == 16 ? 0 : 6;
  qpel_pass_fn* const* last = Avg ? mpeg4_qpel_blend : mpeg4_qpel_put;
  if (fx == 0 && fy == 0) {
    for (int32_t k = 0; k < N * N / 64; ++k) {
      const int32_t off = 8 * (k >> 1) * stride + 8 * (k & 1);
      if (Avg)
        slots.mpeg4_avg_8x8(d + off, s + off, stride, rounding);
      else
        slots.mpeg4_copy_8x8(d + off, s + off, stride);
    }
  } else if (fy == 0) {
    last[base + kHorizontalPass[fx]](d, s, N, stride, rounding);
  } else if (fx == 0) {
    last[base + kVerticalPass[fy]](d, s, N, stride, rounding);
  } else {
    mpeg4_qpel_put[base + kHorizontalPass[fx]](scratch, s, N + 1, stride, rounding);
    last[base + kVerticalPass[fy]](d, scratch, N, stride, rounding);
  }
}

}  // namespace

qpel_pass_fn* const* const mpeg4_qpel_funcs = kPassTable;
qpel_pass_fn* const* const mpeg4_qpel_put = kPassTable;
qpel_pass_fn* const* const mpeg4_qpel_blend = kPassTable + 12;

void mpeg4_qpel_16x16(const Mpeg4RoutineSlots& slots, uint8_t* dst, const uint8_t* ref,
                      uint8_t* scratch, int32_t x, int32_t y, int32_t mvx, int32_t mvy,
                      int32_t stride, int32_t rounding) {
  QpelBlock<16, false>(slots, dst, ref, scratch, x, y, mvx, mvy, stride, rounding);
}

void mpeg4_qpel_avg_16x16(const Mpeg4RoutineSlots& slots, uint8_t* dst, const uint8_t* ref,
                          uint8_t* scratch, int32_t x, int32_t y, int32_t mvx, int32_t mvy,
                          int32_t stride, int32_t rounding) {
  QpelBlock<16, true>(slots, dst, ref, scratch, x, y, mvx, mvy, stride, rounding);
}

void mpeg4_qpel_8x8(const Mpeg4RoutineSlots& slots, uint8_t* dst, const uint8_t* ref,
                    uint8_t* scratch, int32_t x, int32_t y, int32_t mvx, int32_t mvy,
                    int32_t stride, int32_t rounding) {
  QpelBlock<8, false>(slots, dst, ref, scratch, x, y, mvx, mvy, stride, rounding);
}

void mpeg4_qpel_avg_8x8(const Mpeg4RoutineSlots& slots, uint8_t* dst, const uint8_t* ref,
                        uint8_t* scratch, int32_t x, int32_t y, int32_t mvx, int32_t mvy,
                        int32_t stride, int32_t rounding) {
  QpelBlock<8, true>(slots, dst, ref, scratch, x, y, mvx, mvy, stride, rounding);
}

}  // namespace nqmvr::mpeg4
