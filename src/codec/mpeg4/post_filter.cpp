// The optional deblocking post-filter of output pictures (8x8 block grid,
// one quantiser for the picture) and the deinterlaced luma output.
#include <cstdlib>
#include <cstring>

#include "codec/mpeg4/mpeg4_context.h"

namespace nqmvr::mpeg4 {

namespace {

// Smooths the 8x8 block edges of a finished picture on its way out, and rebuilds interlaced luma
// for display. mpeg4_output_frame either copies the picture straight out or first runs
// mpeg4_deblock_picture, which walks the edges through the routine slots. The portable slot forms
// split an edge into eight lines for DeblockLine, which loads its ten samples before writing, so
// its decisions rest on the values it found.
inline int32_t Abs(int32_t v) { return v < 0 ? -v : v; }
inline int32_t Min(int32_t a, int32_t b) { return a < b ? a : b; }
inline int32_t Max(int32_t a, int32_t b) { return a > b ? a : b; }
inline uint8_t Clip255(int32_t v) { return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// Ten samples across the edge, `step` apart; the edge lies between v4 and v5.
void DeblockLine(uint8_t* p, int32_t step, int32_t q, int32_t variant) {
  int32_t v[10];
  for (int i = 0; i < 10; ++i) v[i] = p[(i - 5) * step];
  // Counts nearly equal neighbours among v0 to v8. Six or more of the eight pairs mark a flat
  // line, which takes the 9-tap smoothing further down.
  int32_t eqCount = 0;
  for (int i = 0; i < 8; ++i) eqCount += Abs(v[i] - v[i + 1]) < 2;
  if (eqCount <= 5) {
    const int32_t a0 = 2 * v[3] - 5 * v[4] + 5 * v[5] - 2 * v[6];
    if (Abs(v[4] - v[5]) < q) {
      const int32_t a1 = 2 * v[1] - 5 * v[2] + 5 * v[3] - 2 * v[4];
      const int32_t a2 = 2 * v[5] - 5 * v[6] + 5 * v[7] - 2 * v[8];
      const int32_t m = Min(Abs(a0), Min(Abs(a1), Abs(a2)));
      const int32_t s = a0 > 0 ? 1 : -1;
      // Example with q = 13 and samples 90, 92, 94, 96, 98 | 110, 112, 114, 116, 118: a0 = 28, a1
      // = a2 = -2, m = 2, d = -98 >> 6 = -2, g = -6, so the edge pair becomes 100 and 108.
      int32_t d = (5 * (s * m - a0) + 32) >> 6;
      const int32_t g = (v[4] - v[5]) / 2;
      // Holding d between 0 and half the step keeps both results between v4 and v5, so no clamp to
      // 0..255 is needed.
      d = g > 0 ? Max(0, Min(d, g)) : Max(g, Min(d, 0));
      p[-step] = uint8_t(v[4] - d);
      p[0] = uint8_t(v[5] + d);
    }
    if (variant) {
      // Smoothing up to the first step above Q + 2, from the unchanged samples.
      const int32_t t = q + 2;
      bool c[10] = {};
      // Once set, c stays set. With the first large step between v4 and v5, v1 and v2 get three
      // taps, v3 the mean of v2 and v3, and v4 onwards keep their loaded values.
      for (int k = 1; k <= 9; ++k) c[k] = c[k - 1] || Abs(v[k] - v[k - 1]) > t;
      for (int k = 1; k <= 7; ++k) {
        int32_t out = v[k];
        if (!c[k + 1]) out = c[k + 2] ? (v[k - 1] + v[k]) >> 1 : (v[k - 1] + 2 * v[k] + v[k + 1]) >> 2;
        p[(k - 5) * step] = uint8_t(out);
      }
      p[3 * step] = uint8_t(c[9] ? v[8] : (v[7] + 2 * v[8] + v[9]) >> 2);
    }
    return;
  }
  int32_t lo = v[1], hi = v[1];
  for (int i = 2; i <= 8; ++i) lo = Min(lo, v[i]), hi = Max(hi, v[i]);
  // A spread of 2 * q or more is taken as picture detail and left alone.
  if (hi - lo >= 2 * q) return;
  // DC offset mode: a 9-tap smoothing, the ends padded with p0 and p9.
  int32_t e[17];
  const int32_t p0 = Abs(v[0] - v[1]) < q ? v[0] : v[1];
  const int32_t p9 = Abs(v[9] - v[8]) < q ? v[9] : v[8];
  // Sample k sits at e[k + 4], so the taps for n = 1 to 8 reach k = -3 to 12. Their weights add up
  // to 16, which leaves a constant line unchanged.
  for (int k = -3; k <= 12; ++k) e[k + 4] = k < 1 ? p0 : (k > 8 ? p9 : v[k]);
  for (int n = 1; n <= 8; ++n) {
    const int32_t* x = e + n + 4;
    p[(n - 5) * step] = uint8_t((x[-4] + x[-3] + 2 * x[-2] + 2 * x[-1] + 4 * x[0] + 2 * x[1] +
                                 2 * x[2] + x[3] + x[4] + 8) >> 4);
  }
}

}  // namespace

void mpeg4_deblock_edge(uint8_t* edge, int32_t step, int32_t q, int32_t variant) {
  DeblockLine(edge, step, q, variant);
}

void mpeg4_filter_hedge_c(uint8_t* edge, int32_t stride, int32_t q, int32_t variant) {
  for (int i = 0; i < 8; ++i) DeblockLine(edge + i, stride, q, variant);
}

void mpeg4_filter_vedge_c(uint8_t* edge, int32_t stride, int32_t q, int32_t variant) {
  for (int i = 0; i < 8; ++i) DeblockLine(edge + i * stride, 1, q, variant);
}

void mpeg4_deinterlace_output_c(const uint8_t* top, const uint8_t* bottom, uint8_t* dst,
                                int32_t width, int32_t lines, int32_t fieldStep,
                                int32_t dstStride, int32_t) {
  const auto a = [&](int32_t k) { return top + k * fieldStep; };
  const auto b = [&](int32_t k) { return bottom + k * fieldStep; };
  const auto row = [&](int32_t i) { return dst + i * dstStride; };
  const auto copy = [&](int32_t i, const uint8_t* src) {
    if (i < lines) std::memcpy(row(i), src, size_t(width));
  };
  copy(0, a(0));
  copy(1, b(0));
  // The first and last row pairs are plain copies because the filter needs bottom lines on both
  // sides. For 16 lines n is 6: rows 2 to 13 come from the loop, 14 and 15 from the copies after
  // it.
  const int32_t n = lines > 4 ? ((lines - 5) >> 1) + 1 : 0;
  for (int32_t k = 1; k <= n; ++k) {
    copy(2 * k, a(k));
    const uint8_t *b0 = b(k - 1), *b1 = b(k), *b2 = b(k + 1), *a1 = a(k), *a2 = a(k + 1);
    uint8_t* d = row(2 * k + 1);
    // The bottom-field weights -5, 10, -5 cancel on a constant field, so brightness comes from the
    // two top lines and only vertical detail from the bottom. The sum can leave 0..255, hence the
    // clip.
    for (int32_t x = 0; x < width; ++x)
      d[x] = Clip255(((2 * b1[x] - b0[x] - b2[x]) * 5 + (a1[x] + a2[x]) * 8) >> 4);
  }
  copy(2 * n + 2, a(n + 1));
  copy(2 * n + 3, b(n + 1));
}

void mpeg4_deblock_picture(const Mpeg4RoutineSlots& slots, const Mpeg4Picture& pic, int32_t s,
                           int32_t mbw, int32_t mbh, uint32_t flags, int32_t q) {
  const int32_t variant = (flags & 0x10) ? 1 : 0;
  if (flags & 0x04) {
    // Starting at 1 skips the picture's outer edge. Edges must run in rising order, horizontal
    // ones first: a line reads five samples back, where the previous edge may already have
    // written.
    for (int32_t r = 1; r < 2 * mbh; ++r)
      for (int32_t c = 0; c < 2 * mbw; ++c) slots.mpeg4_filter_hedge(pic.y + 8 * r * s + 8 * c, s, q, variant);
    for (int32_t r = 0; r < 2 * mbh; ++r)
      for (int32_t c = 1; c < 2 * mbw; ++c) slots.mpeg4_filter_vedge(pic.y + 8 * r * s + 8 * c, s, q, variant);
  }
  if (flags & 0x08) {
    const int32_t cs = s / 2;
    for (int32_t r = 1; r < mbh; ++r)
      for (int32_t c = 0; c < mbw; ++c) {
        slots.mpeg4_filter_hedge(pic.cb + 8 * r * cs + 8 * c, cs, q, variant);
        slots.mpeg4_filter_hedge(pic.cr + 8 * r * cs + 8 * c, cs, q, variant);
      }
    for (int32_t r = 0; r < mbh; ++r)
      for (int32_t c = 1; c < mbw; ++c) {
        slots.mpeg4_filter_vedge(pic.cb + 8 * r * cs + 8 * c, cs, q, variant);
        slots.mpeg4_filter_vedge(pic.cr + 8 * r * cs + 8 * c, cs, q, variant);
      }
  }
}

void mpeg4_copy_picture(const Mpeg4Picture& dst, const Mpeg4Picture& src, int32_t s, int32_t rows) {
  // One block per plane requires equal strides and also carries the side borders lying between
  // rows. Chroma has half the stride and half the rows, hence a quarter of the bytes.
  std::memcpy(dst.y, src.y, size_t(s) * size_t(rows));
  std::memcpy(dst.cb, src.cb, size_t(s) * size_t(rows) / 4);
  std::memcpy(dst.cr, src.cr, size_t(s) * size_t(rows) / 4);
}

void mpeg4_output_frame(Mpeg4Context* ctx, const Mpeg4Picture& pic, const Mpeg4Picture& out) {
  const uint32_t flags = ctx->postFilterFlags;
  if (!(flags & 0x1C)) {
    mpeg4_copy_output(ctx, pic, out);
    return;
  }
  // Anchors are filtered in a copy: the reference stays unfiltered.
  Mpeg4Picture filtered = pic;
  // A B picture is filtered in place, changing pic itself; no other VOP is predicted from it.
  if (ctx->vopCodingType != VOP_B) {
    mpeg4_copy_picture(ctx->filterPic, pic, ctx->lumaStride, ctx->alignedHeight);
    filtered = ctx->filterPic;
  }
  mpeg4_deblock_picture(*ctx->routines, filtered, ctx->lumaStride, ctx->mbWidth, ctx->mbHeight,
                        flags, ctx->quant);
  mpeg4_copy_output(ctx, filtered, out);
}

}  // namespace nqmvr::mpeg4
