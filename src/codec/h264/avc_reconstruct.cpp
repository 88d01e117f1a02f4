// Decoder A's macroblock reconstruction: intra prediction or motion
// compensation, then the dequantising inverse transforms of the residual.
#include "codec/h264/avc_internal.h"

namespace nqmvr {
namespace {

constexpr int16_t kV[6][3] = {{10, 16, 13}, {11, 18, 14}, {13, 20, 16},
                              {14, 23, 18}, {16, 25, 20}, {18, 29, 23}};

struct DequantTable {
  int16_t rows[52][8];
  constexpr DequantTable() : rows() {
    for (int q = 0; q < 52; ++q) {
      const int16_t a = int16_t(kV[q % 6][0] << (q / 6)), b = int16_t(kV[q % 6][1] << (q / 6)),
                    c = int16_t(kV[q % 6][2] << (q / 6));
      const int16_t r[8] = {a, c, a, c, c, b, c, b};
      for (int i = 0; i < 8; ++i) rows[q][i] = r[i];
    }
  }
};
constexpr DequantTable kTable;

constexpr int16_t kUnitRow[8] = {1, 1, 1, 1, 1, 1, 1, 1};

void avc_reconstruct_i4x4(AvcContext* ctx, uint8_t* dst, int16_t* coeffs) {
  const int32_t s = ctx->outStride;
  const int32_t row = int32_t(avc_intra_mode_row(ctx));
  const int8_t* modes = ctx->intraModesCur + 4 * ctx->mbX;
  const int8_t* counts = ctx->nnzCur + ctx->nnzOffset;
  const uint32_t mb = ctx->availCur[ctx->mbX];
  for (int by = 0; by < 4; ++by)
    for (int bx = 0; bx < 4; ++bx) {
      uint8_t* d = dst + 4 * by * s + 4 * bx;
      // Availability bits: 0 left, 1 above, 2 above right, 3 above left.
      int32_t m = 0;
      if (bx > 0 || (mb & 1)) m |= 1;
      if (by > 0 || (mb & 2)) m |= 2;
      if (by == 0 ? (bx < 3 ? (mb & 2) : (mb & 8))
                  : (bx != 3 && !((by == 1 || by == 3) && bx == 1)))
        m |= 4;
      if ((m & 3) == 3) m |= 8;
      ctx->routines.pred4x4[modes[by * row + bx]](d, m, s);
      const int b = 4 * by + bx;
      if (counts[b]) ctx->slots->idct4x4Add(d, coeffs + 16 * b, ctx->lumaDequant, s);
    }
}

void avc_reconstruct_i16(AvcContext* ctx, uint8_t* dst, int16_t* coeffs) {
  const int32_t s = ctx->outStride;
  ctx->routines.pred16[ctx->i16PredMode](dst, int32_t(ctx->availCur[ctx->mbX] & 3), s);
  const int8_t* counts = ctx->nnzCur + ctx->nnzOffset;
  for (int b = 0; b < 16; ++b)
    if (counts[b] || coeffs[16 * b])
      ctx->slots->idct4x4Add(dst + 4 * (b >> 2) * s + 4 * (b & 3), coeffs + 16 * b, kUnitRow, s);
}

void avc_chroma_residual(AvcContext* ctx, int16_t* coeffs) {
  if (ctx->cbp < 16) return;
  const int32_t cs = ctx->outStride / 2;
  ctx->slots->idctChromaAdd(ctx->curMbC1, coeffs + 256, ctx->chromaDequant, cs);
  ctx->slots->idctChromaAdd(ctx->curMbC2, coeffs + 320, ctx->chromaDequant, cs);
}

}  // namespace

const int16_t (&avc_dequant_rows())[52][8] { return kTable.rows; }

void avc_reconstruct_macroblock(AvcContext* ctx, int16_t* coeffs) {
  const uint16_t type = *ctx->curMbInfo;
  const uint32_t mb = ctx->availCur[ctx->mbX];
  const int hasLeft = mb & 1, hasTop = (mb >> 1) & 1;
  if (avc_is_intra(type)) {
    avc_intra_strengths(ctx->curEdgeStrength, hasLeft, hasTop, ctx->interlaced);
    if (type == AVC_MB_I16X16)
      avc_reconstruct_i16(ctx, ctx->curMbY, coeffs);
    else
      avc_reconstruct_i4x4(ctx, ctx->curMbY, coeffs);
    const int32_t cs = ctx->outStride / 2;
    const int32_t ca = int32_t(mb & 3);
    ctx->routines.predChroma[ctx->chromaPredMode](ctx->curMbC1, ca, cs);
    ctx->routines.predChroma[ctx->chromaPredMode](ctx->curMbC2, ca, cs);
    avc_chroma_residual(ctx, coeffs);
    return;
  }
  avc_inter_strengths(ctx, ctx->curEdgeStrength, ctx->curMbInfo, hasLeft, hasTop,
                      int32_t(avc_mb_width(ctx)));
  ctx->routines.mc[type & 3](ctx);
  if ((ctx->mbX & 3) == 0) avc_prefetch_ahead(ctx);
  const int32_t s = ctx->outStride;
  for (int q = 0; q < 4; ++q)
    if (ctx->cbp & (1 << q)) {
      const int k = (q >> 1) * 8 + (q & 1) * 2;  // the quadrant's top-left block
      ctx->slots->idct8x8Add(ctx->curMbY + 8 * (q >> 1) * s + 8 * (q & 1), coeffs + 16 * k,
                             ctx->lumaDequant, s);
    }
  avc_chroma_residual(ctx, coeffs);
}

}  // namespace nqmvr
