// Reconstruction of one macroblock into the current planes: intra
// prediction, motion-compensated prediction from the anchors of the current
// reference set, and the residual through the transform slots.
#include <cstring>

#include "codec/h264v/h264dec_internal.h"

namespace nqmvr::h264v {

namespace {

constexpr uint32_t FLAG_8X8 = 0x08;
constexpr int16_t kUnitDequant[8] = {1, 1, 1, 1, 1, 1, 1, 1};

uint32_t MacroblockAvail(const H264DecContext* ctx) {
  return (ctx->pixY > 0 ? AVAIL_TOP : 0) | (ctx->pixX > 0 ? AVAIL_LEFT : 0);
}

uint8_t* LumaOrigin(const H264DecContext* ctx) {
  return ctx->curY + size_t(ctx->pixY) * size_t(ctx->codedWidth) + size_t(ctx->pixX);
}

size_t ChromaOffset(const H264DecContext* ctx) {
  return size_t(ctx->pixY / 2) * size_t(ctx->codedWidth / 2) + size_t(ctx->pixX / 2);
}

void PredictLuma(const H264DecContext* ctx, uint8_t* dst, int32_t dstStride, const uint8_t* ref,
                 MotionVector mv) {
  H264_predictLuma16x16(ctx->lumaMc, dst, dstStride, ref, ctx->codedWidth, ctx->codedHeight,
                        ctx->pixX, ctx->pixY, mv);
}

void PredictChroma(const H264DecContext* ctx, uint8_t* dst, int32_t dstStride, const uint8_t* ref,
                   MotionVector mv) {
  H264_predictChroma8x8(ctx->routines->H264_chromaPred8x8, dst, dstStride, ref, ctx->codedWidth / 2,
                        ctx->codedHeight / 2, ctx->pixX / 2, ctx->pixY / 2, mv);
}

// Both directions averaged: luma and the two chroma planes.
void PredictBoth(const H264DecContext* ctx, MotionVector fwd, MotionVector bwd) {
  const RefPictureSet* set = ctx->curRefSet;
  const int32_t stride = ctx->codedWidth;
  alignas(16) uint8_t a[256];
  alignas(16) uint8_t b[256];
  PredictLuma(ctx, a, 16, set->olderY, fwd);
  PredictLuma(ctx, b, 16, set->newerY, bwd);
  ctx->routines->H264_average16x16(LumaOrigin(ctx), a, b, stride);
  const size_t c = ChromaOffset(ctx);
  PredictChroma(ctx, a, 8, set->olderC1, fwd);
  PredictChroma(ctx, b, 8, set->newerC1, bwd);
  ctx->routines->H264_average8x8(ctx->curC1 + c, a, b, stride / 2);
  PredictChroma(ctx, a, 8, set->olderC2, fwd);
  PredictChroma(ctx, b, 8, set->newerC2, bwd);
  ctx->routines->H264_average8x8(ctx->curC2 + c, a, b, stride / 2);
}

void ChromaResidual(const H264DecContext* ctx, int16_t* coeffs) {
  if (ctx->cbp <= 15) return;
  const size_t c = ChromaOffset(ctx);
  const int32_t cs = ctx->codedWidth / 2;
  ctx->routines->H264_chromaResidual8x8(ctx->curC1 + c, coeffs + 256, ctx->chromaDequant, cs);
  ctx->routines->H264_chromaResidual8x8(ctx->curC2 + c, coeffs + 320, ctx->chromaDequant, cs);
}

}  // namespace

void H264_reconstructIntra(H264DecContext* ctx, int16_t* coeffs) {
  const int32_t stride = ctx->codedWidth;
  uint8_t* L = LumaOrigin(ctx);
  const uint32_t A = MacroblockAvail(ctx);
  const MbInfo* mb = ctx->curMbInfo;
  if (ctx->encoderFlags & FLAG_8X8) {
    const int32_t pitch = ctx->codedWidth / 8;
    for (int32_t q = 0; q < 4; ++q) {
      const int32_t by = q >> 1, bx = q & 1;
      uint32_t avail = A | (by ? AVAIL_TOP : 0) | (bx ? AVAIL_LEFT : 0);
      int32_t mode = ctx->intraModes[(ctx->pixY / 8 + by) * pitch + ctx->pixX / 8 + bx];
      uint8_t* dst = L + 8 * by * stride + 8 * bx;
      alignas(16) uint8_t buffer[128] = {};
      ctx->intra8x8Pred(dst, buffer, mode, stride, avail);
      for (int32_t y = 0; y < 8; ++y) std::memcpy(dst + y * stride, buffer + 16 * y, 8);
      if (ctx->cbp & (1 << q))
        ctx->routines->H264_idct8x8Add(dst, coeffs + 64 * q, ctx->lumaDequant, stride);
    }
  } else if (mb->mbType == MB_TYPE_INTRA4X4) {
    uint32_t mask = ctx->pixX + 16 == ctx->codedWidth ? 0xEAEA : 0xFAEA;
    if (ctx->pixY == 0) mask &= 0x0FFF;
    const int32_t pitch = ctx->codedWidth / 4;
    for (int32_t k = 0; k < 16; ++k) {
      const int32_t r = k >> 2, c = k & 3;
      uint32_t avail = A | (r ? AVAIL_TOP : 0) | (c ? AVAIL_LEFT : 0) |
                       ((mask >> (15 - k)) & 1 ? AVAIL_TOP_RIGHT : 0);
      uint8_t* dst = L + 4 * r * stride + 4 * c;
      ctx->intra4x4Pred(dst, ctx->intraModes[(ctx->pixY / 4 + r) * pitch + ctx->pixX / 4 + c], stride,
                        avail);
      if (mb->codedBlocks & (1u << k))
        ctx->routines->H264_idct4x4Add(dst, coeffs + 16 * k, ctx->lumaDequant, stride);
    }
  } else {
    if (!H264_predictIntra16x16(L, ctx->i16PredMode, stride, A)) {
      // The macroblock ends here; its coefficients are dropped so that the
      // buffer is clear for the next one.
      std::memset(coeffs, 0, 384 * sizeof(int16_t));
      return;
    }
    for (int32_t k = 0; k < 16; ++k)
      ctx->routines->H264_idct4x4Add(L + 4 * (k >> 2) * stride + 4 * (k & 3), coeffs + 16 * k,
                                     kUnitDequant, stride);
  }
  const size_t c = ChromaOffset(ctx);
  H264_predictChroma(ctx->curC1 + c, stride / 2, ctx->chromaPredMode, A);
  H264_predictChroma(ctx->curC2 + c, stride / 2, ctx->chromaPredMode, A);
  ChromaResidual(ctx, coeffs);
}

void H264_reconstructMacroblock(H264DecContext* ctx, int16_t* coeffs) {
  const MbInfo* mb = ctx->curMbInfo;
  if (mb->mbType == MB_TYPE_INTRA4X4 || mb->mbType == MB_TYPE_INTRA16X16) {
    H264_reconstructIntra(ctx, coeffs);
    return;
  }
  const int32_t idx = MbIndex(ctx);
  const int32_t stride = ctx->codedWidth;
  const RefPictureSet* set = ctx->curRefSet;
  uint8_t* L = LumaOrigin(ctx);
  const size_t c = ChromaOffset(ctx);
  const bool direct20 = ctx->syntaxVersion == 20 && mb->mbType == 0;
  switch (ctx->bPredDir) {
    case 0: {
      if (ctx->picType == PIC_B) {
        MotionVector v = ctx->mvFwd[idx];
        PredictLuma(ctx, L, stride, set->olderY, v);
        PredictChroma(ctx, ctx->curC1 + c, stride / 2, set->olderC1, v);
        PredictChroma(ctx, ctx->curC2 + c, stride / 2, set->olderC2, v);
      } else {
        MotionVector v = set->mv[idx];
        PredictLuma(ctx, L, stride, set->newerY, v);
        v.y = int16_t(v.y + ctx->chromaMvOffset);
        PredictChroma(ctx, ctx->curC1 + c, stride / 2, set->newerC1, v);
        PredictChroma(ctx, ctx->curC2 + c, stride / 2, set->newerC2, v);
      }
      break;
    }
    case 1: {
      MotionVector v = ctx->mvBwd[idx];
      PredictLuma(ctx, L, stride, set->newerY, v);
      PredictChroma(ctx, ctx->curC1 + c, stride / 2, set->newerC1, v);
      PredictChroma(ctx, ctx->curC2 + c, stride / 2, set->newerC2, v);
      break;
    }
    default:
      PredictBoth(ctx, direct20 ? ctx->directMvFwd[idx] : ctx->mvFwd[idx],
                  direct20 ? ctx->directMvBwd[idx] : ctx->mvBwd[idx]);
      break;
  }
  for (int32_t q = 0; q < 4; ++q) {
    if (!(ctx->cbp & (1 << q))) continue;
    const int32_t qy = q >> 1, qx = q & 1;
    uint8_t* dst = L + 8 * qy * stride + 8 * qx;
    if (ctx->encoderFlags & FLAG_8X8)
      ctx->routines->H264_idct8x8Add(dst, coeffs + 64 * q, ctx->lumaDequant, stride);
    else
      ctx->routines->H264_idct4x4Add8x8(dst, coeffs + 16 * (8 * qy + 2 * qx), ctx->lumaDequant,
                                        stride);
  }
  ChromaResidual(ctx, coeffs);
}

void H264_reconstructBidirectional(H264DecContext* ctx, int16_t*) {
  const int32_t idx = MbIndex(ctx);
  if (ctx->syntaxVersion == 20)
    PredictBoth(ctx, ctx->directMvFwd[idx], ctx->directMvBwd[idx]);
  else
    PredictBoth(ctx, ctx->mvFwd[idx], ctx->mvBwd[idx]);
}

void H264_JM90_reconstructSkip(H264DecContext* ctx) {
  const RefPictureSet* set = ctx->curRefSet;
  MotionVector v = set->mv[MbIndex(ctx)];
  PredictLuma(ctx, LumaOrigin(ctx), ctx->codedWidth, set->newerY, v);
  v.y = int16_t(v.y + ctx->chromaMvOffset);
  const size_t c = ChromaOffset(ctx);
  PredictChroma(ctx, ctx->curC1 + c, ctx->codedWidth / 2, set->newerC1, v);
  PredictChroma(ctx, ctx->curC2 + c, ctx->codedWidth / 2, set->newerC2, v);
}

void H264_JM20_reconstructSkip(H264DecContext* ctx) {
  const RefPictureSet* set = ctx->curRefSet;
  const size_t ls = size_t(ctx->codedWidth) + 64;
  const uint8_t* src = set->newerY + ls * size_t(ctx->pixY + 32) + size_t(ctx->pixX) + 32;
  uint8_t* dst = LumaOrigin(ctx);
  for (int32_t y = 0; y < 16; ++y) std::memcpy(dst + y * ctx->codedWidth, src + y * ls, 16);
  const size_t cs = size_t(ctx->codedWidth / 2) + 32;
  const size_t co = cs * size_t(ctx->pixY / 2 + 16) + size_t(ctx->pixX / 2) + 16;
  const size_t c = ChromaOffset(ctx);
  for (int32_t y = 0; y < 8; ++y) {
    std::memcpy(ctx->curC1 + c + y * (ctx->codedWidth / 2), set->newerC1 + co + y * cs, 8);
    std::memcpy(ctx->curC2 + c + y * (ctx->codedWidth / 2), set->newerC2 + co + y * cs, 8);
  }
}

}  // namespace nqmvr::h264v
