// Decoder A's deblocking: boundary strengths recorded while each macroblock
// is reconstructed, then one pass of the macroblock filter over the picture
// with the picture's one QP.
#include <cstring>

#include "codec/h264/avc_internal.h"
#include "codec/shared/h264_deblock_tables.h"

namespace nqmvr {
namespace {

h264k::EdgeStrengths* Record(uint8_t* r) { return reinterpret_cast<h264k::EdgeStrengths*>(r); }

}  // namespace

void avc_intra_strengths(uint8_t* record, int hasLeft, int hasTop, uint32_t interlaced) {
  std::memset(record, 3, 32);
  std::memset(record, hasLeft ? 4 : 0, 4);
  std::memset(record + 16, hasTop ? (interlaced ? 3 : 4) : 0, 4);
}

void avc_inter_strengths(AvcContext* ctx, uint8_t* record, const uint16_t* typeWord, int hasLeft,
                         int hasTop, int32_t mbw) {
  h264k::EdgeStrengths* s = Record(record);
  std::memset(s, 0, sizeof(*s));
  const int32_t lists = ctx->picType == 1 ? 2 : 1;
  const int32_t limitY = ctx->interlaced ? 2 : 4;
  const int32_t stride = ctx->mvStride;
  const AvcMotionArrays* m = &ctx->motion;
  const int8_t* cur = ctx->nnzCur + ctx->nnzOffset;
  if (hasLeft) {
    if (avc_is_intra(typeWord[-1])) {
      std::memset(s->edge[0], 4, 4);
    } else {
      ctx->slots->bsMvVertical(s->edge[0], m, -1, 0, stride, lists, limitY);
      ctx->slots->bsLeftCoeff(s->edge[0], cur, cur - 24 + 3, 4);
    }
  }
  if (hasTop) {
    if (avc_is_intra(typeWord[-mbw])) {
      std::memset(s->edge[4], ctx->interlaced ? 3 : 4, 4);
    } else {
      ctx->slots->bsMvHorizontal(s->edge[4], m, -stride, 0, 1, lists, limitY);
      ctx->slots->bsTopCoeff(s->edge[4], cur, ctx->nnzAbove + ctx->nnzOffset + 12, 1);
    }
  }
  const int shape = *typeWord & 3;
  if (shape == 2 || shape == 3) ctx->slots->bsMvVertical(s->edge[2], m, 0, 1, stride, lists, limitY);
  if (shape == 1 || shape == 3) ctx->slots->bsMvHorizontal(s->edge[6], m, 0, stride, 1, lists, limitY);
  ctx->slots->bsInnerCoeff(s, cur);
}

void avc_deblock_picture(AvcContext* ctx) {
  if (ctx->codedHeight < 16) return;
  const int32_t qp = ctx->qp, qpc = h264k::kChromaQp52[qp];
  const int32_t alpha = h264k::kAlpha52[qp], beta = h264k::kBeta52[qp];
  const int32_t calpha = h264k::kAlpha52[qpc], cbeta = h264k::kBeta52[qpc];
  const int32_t s = ctx->outStride, cs = s / 2;
  const int32_t mbw = int32_t(avc_mb_width(ctx)), mbh = int32_t(avc_mb_height(ctx));
  const uint8_t* record = ctx->edgeStrength;
  for (int32_t y = 0; y < mbh; ++y)
    for (int32_t x = 0; x < mbw; ++x, record += 32) {
      uint8_t* luma = ctx->curY + size_t(16 * y) * size_t(s) + size_t(16 * x);
      const size_t co = size_t(8 * y) * size_t(cs) + size_t(8 * x);
      uint8_t* const chroma[2] = {ctx->curC1 + co, ctx->curC2 + co};
      ctx->slots->deblockMb(luma, chroma, reinterpret_cast<const h264k::EdgeStrengths*>(record), s,
                            alpha, beta, h264k::kTc052[qp], calpha, cbeta, h264k::kTc052[qpc]);
    }
}

}  // namespace nqmvr
