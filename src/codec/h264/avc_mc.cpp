// Decoder A's motion-compensation drivers: each partition from list 0, list
// 1 or both (averaged), luma and both chroma planes, through the
// interpolation slots. A block whose filter taps would leave the bordered
// reference is predicted from an edge-extended copy of the area it reaches.
#include <cstring>

#include "codec/h264/avc_internal.h"

namespace nqmvr {
namespace {

struct McSlots {
  avc_mc_fn* put;
  avc_mc_fn* avg;
};

// Luma and chroma slots by partition shape.
McSlots LumaSlots(const AvcContext* ctx, int shape) {
  switch (shape) {
    case 0: return {ctx->slots->lumaPut16x16, ctx->slots->lumaAvg16x16};
    case 1: return {ctx->slots->lumaPut16x8, ctx->slots->lumaAvg16x8};
    case 2: return {ctx->slots->lumaPut8x16, ctx->slots->lumaAvg8x16};
    default: return {ctx->slots->lumaPut8x8, ctx->slots->lumaAvg8x8};
  }
}
McSlots ChromaSlots(const AvcContext* ctx, int shape) {
  switch (shape) {
    case 0: return {ctx->slots->chromaPut8x8, ctx->slots->chromaAvg8x8};
    case 1: return {ctx->slots->chromaPut8x4, ctx->slots->chromaAvg8x4};
    case 2: return {ctx->slots->chromaPut4x8, ctx->slots->chromaAvg4x8};
    default: return {ctx->slots->chromaPut4x4, ctx->slots->chromaAvg4x4};
  }
}

// One block of w x h from a bordered plane of planeW x planeH samples whose
// origin is `plane`; (bx, by) is the block's position in the bordered plane,
// mv the vector, `shift` 2 for luma (quarter samples) and 3 for chroma. The
// taps reach `before` samples before and `after` samples after the block.
[[gnu::noinline]] void PredictExtended(avc_mc_fn* fn, uint8_t* dst, int32_t dstStride,
                                       const uint8_t* plane, int32_t stride, int32_t planeW,
                                       int32_t planeH, int32_t x0, int32_t y0, int32_t x1,
                                       int32_t y1, AvcMv mv, int shift, int before);

inline void Predict(avc_mc_fn* fn, uint8_t* dst, int32_t dstStride, const uint8_t* plane,
                    int32_t stride, int32_t planeW, int32_t planeH, int32_t bx, int32_t by, int w,
                    int h, AvcMv mv, int shift, int before, int after) {
  const int32_t x0 = bx + (mv.x >> shift) - before, y0 = by + (mv.y >> shift) - before;
  const int32_t x1 = bx + (mv.x >> shift) + w + after, y1 = by + (mv.y >> shift) + h + after;
  if (x0 >= 0 && y0 >= 0 && x1 <= planeW && y1 <= planeH) {
    fn(plane + by * stride + bx, dst, stride, dstStride, mv);
    return;
  }
  PredictExtended(fn, dst, dstStride, plane, stride, planeW, planeH, x0, y0, x1, y1, mv, shift,
                  before);
}

// The block from an edge-extended copy of the area [x0, x1) x [y0, y1) its
// taps reach (at most 21 x 21 samples).
void PredictExtended(avc_mc_fn* fn, uint8_t* dst, int32_t dstStride, const uint8_t* plane,
                     int32_t stride, int32_t planeW, int32_t planeH, int32_t x0, int32_t y0,
                     int32_t x1, int32_t y1, AvcMv mv, int shift, int before) {
  uint8_t area[24 * 24];
  const int32_t aw = x1 - x0, ah = y1 - y0;
  for (int32_t y = 0; y < ah; ++y) {
    int32_t sy = y0 + y;
    sy = sy < 0 ? 0 : (sy >= planeH ? planeH - 1 : sy);
    for (int32_t x = 0; x < aw; ++x) {
      int32_t sx = x0 + x;
      sx = sx < 0 ? 0 : (sx >= planeW ? planeW - 1 : sx);
      area[y * 24 + x] = plane[sy * stride + sx];
    }
  }
  const AvcMv frac{int16_t(mv.x & ((1 << shift) - 1)), int16_t(mv.y & ((1 << shift) - 1))};
  fn(area + before * 24 + before, dst, 24, dstStride, frac);
}

void avc_mc_partition(AvcContext* ctx, int shape, int ex, int ey, int w, int h) {
  const AvcRefPictureSet* set = ctx->curRefSet;
  const int32_t at = ey * ctx->mvStride + ex;
  const int32_t W = ctx->codedWidth, H = ctx->codedHeight;
  const int32_t ls = set->refStride, cs = ls / 2;
  const McSlots luma = LumaSlots(ctx, shape), chroma = ChromaSlots(ctx, shape);
  const int32_t lx = 32 + ctx->pixX + 8 * ex, ly = 32 + ctx->pixY + 8 * ey;
  const int32_t cx = 16 + ctx->pixX / 2 + 4 * ex, cy = 16 + ctx->pixY / 2 + 4 * ey;
  const int32_t os = ctx->outStride, ocs = os / 2;
  uint8_t* dy = ctx->curMbY + 8 * ey * os + 8 * ex;
  uint8_t* dc1 = ctx->curMbC1 + 4 * ey * ocs + 4 * ex;
  uint8_t* dc2 = ctx->curMbC2 + 4 * ey * ocs + 4 * ex;
  const uint8_t* planesY[2] = {set->list0Y, set->list1Y};
  const uint8_t* planesC1[2] = {set->list0C1, set->list1C1};
  const uint8_t* planesC2[2] = {set->list0C2, set->list1C2};
  bool first = true;
  for (int l = 0; l < 2; ++l) {
    if (!ctx->motion.curRefFlags[l] || ctx->motion.curRefFlags[l][at] != 0) continue;
    if (l == 1 && ctx->picType != 1) break;
    const int16_t* v = ctx->motion.curMv[l] + 2 * at;
    const AvcMv mv{v[0], v[1]};
    const AvcMv cmv{v[0], int16_t(v[1] + ctx->chromaMvOffset)};
    avc_mc_fn* lf = first ? luma.put : luma.avg;
    avc_mc_fn* cf = first ? chroma.put : chroma.avg;
    Predict(lf, dy, os, planesY[l], ls, W + 64, H + 64, lx, ly, w, h, mv, 2, 2, 3);
    Predict(cf, dc1, ocs, planesC1[l], cs, W / 2 + 32, H / 2 + 32, cx, cy, w / 2, h / 2, cmv, 3,
            0, 1);
    Predict(cf, dc2, ocs, planesC2[l], cs, W / 2 + 32, H / 2 + 32, cx, cy, w / 2, h / 2, cmv, 3,
            0, 1);
    first = false;
  }
}

void avc_mc_16x16(AvcContext* ctx) { avc_mc_partition(ctx, 0, 0, 0, 16, 16); }
void avc_mc_16x8(AvcContext* ctx) {
  avc_mc_partition(ctx, 1, 0, 0, 16, 8);
  avc_mc_partition(ctx, 1, 0, 1, 16, 8);
}
void avc_mc_8x16(AvcContext* ctx) {
  avc_mc_partition(ctx, 2, 0, 0, 8, 16);
  avc_mc_partition(ctx, 2, 1, 0, 8, 16);
}
void avc_mc_8x8(AvcContext* ctx) {
  for (int k = 0; k < 4; ++k) avc_mc_partition(ctx, 3, k & 1, k >> 1, 8, 8);
}

}  // namespace

void avc_init_mc_routines(AvcContextRoutines* r) {
  r->mc[0] = avc_mc_16x16;
  r->mc[1] = avc_mc_16x8;
  r->mc[2] = avc_mc_8x16;
  r->mc[3] = avc_mc_8x8;
}

}  // namespace nqmvr
