// Syntax "20" macroblock layer: type and skip run, direct vectors by the
// ratio of temporal distances, vector differences, intra modes coded in
// pairs through the rank tables, the coded block pattern and the residual.
#include "codec/h264v/macroblock_jm20.h"

#include "codec/h264v/cavlc_tables.h"
#include "codec/h264v/h264dec_internal.h"
#include "codec/h264v/h264v_log.h"
#include "codec/h264v/macroblock_jm90.h"

namespace nqmvr::h264v {

namespace {

constexpr uint32_t FLAG_SIXTAP = 0x01;
constexpr uint32_t FLAG_FOURTAP = 0x02;
constexpr uint32_t FLAG_8X8 = 0x08;

// The mode of rank r for the upper and left modes (-1: outside the picture).
int8_t RankedMode(int32_t up, int32_t left, uint32_t rank) {
  return kJm20ModeOrder[up + 1][left + 1][rank];
}

// A mode-pair codeword; -1 when it is above the table.
int32_t ReadModePair(MsbBitReader* br) {
  const uint32_t k = br->read_ue();
  return k < kJm20ModePairCount ? int32_t(k) : -1;
}

int16_t Clamp16(int32_t v, int32_t lo, int32_t hi) { return int16_t(v < lo ? lo : v > hi ? hi : v); }

// Even by truncation toward zero.
int16_t MakeEven(int16_t v) { return int16_t(v - v % 2); }

}  // namespace

bool H264_JM20_readIntra4x4Modes(H264DecContext* ctx) {
  MsbBitReader* br = &ctx->bits;
  const int32_t pitch = ctx->codedWidth / 4;
  int8_t* modes = ctx->intraModes + (ctx->pixY / 4) * pitch + ctx->pixX / 4;
  for (int32_t i = 0; i < 8; ++i) {
    const uint32_t code = br->read_ue();
    if (code >= kJm20ModePairCount) {
      H264_printf("ERROR!!! ipred[%d] = %d\n", int(i), int(code));
      return false;
    }
    const int32_t x = 2 * ((i >> 1) & 1);
    const int32_t y = 2 * (i >> 2) + (i & 1);
    int8_t* m = modes + y * pitch + x;
    const bool upIn = y > 0 || ctx->mbY > 0;
    const bool leftIn = x > 0 || ctx->mbX > 0;
    const int32_t up0 = upIn ? H264_JM20_storedMode(m[-pitch]) : -1;
    const int32_t left0 = leftIn ? H264_JM20_storedMode(m[-1]) : -1;
    m[0] = RankedMode(up0, left0, kJm20ModePairs[code][0]);
    const int32_t up1 = upIn ? H264_JM20_storedMode(m[1 - pitch]) : -1;
    m[1] = RankedMode(up1, m[0], kJm20ModePairs[code][1]);
  }
  return true;
}

bool H264_JM20_SetIntra8x8PredMode(H264DecContext* ctx) {
  MsbBitReader* br = &ctx->bits;
  const int32_t j = ReadModePair(br);
  const int32_t k = ReadModePair(br);
  if (j < 0 || k < 0) {
    H264_printf("ERROR!!! H264_JM20_SetIntra8x8PredMode (%d %d)\n", int(ctx->pixX / 8),
                int(ctx->pixY / 8));
    return false;
  }
  const int32_t pitch = ctx->codedWidth / 8;
  int8_t* m = ctx->intraModes + (ctx->pixY / 8) * pitch + ctx->pixX / 8;
  const bool upIn = ctx->mbY > 0;
  const bool leftIn = ctx->mbX > 0;
  const int32_t up0 = upIn ? H264_JM20_storedMode(m[-pitch]) : -1;
  const int32_t up1 = upIn ? H264_JM20_storedMode(m[1 - pitch]) : -1;
  const int32_t left0 = leftIn ? H264_JM20_storedMode(m[-1]) : -1;
  const int32_t left2 = leftIn ? H264_JM20_storedMode(m[pitch - 1]) : -1;
  m[0] = RankedMode(up0, left0, kJm20ModePairs[j][0]);
  m[1] = RankedMode(up1, m[0], kJm20ModePairs[j][1]);
  m[pitch] = RankedMode(m[0], left2, kJm20ModePairs[k][0]);
  m[pitch + 1] = RankedMode(m[1], m[pitch], kJm20ModePairs[k][1]);
  return true;
}

bool H264_JM20_predictDirectMv(H264DecContext* ctx) {
  const int32_t t = ctx->trp;
  if (t == 0) {
    // No anchor distance yet (a B picture before any anchor): nothing to
    // scale by.
    H264_printf("TRp could not be zero, cause errors when be divided!\n");
    return false;
  }
  const int32_t idx = MbIndex(ctx);
  const MotionVector col = ctx->curRefSet->mv[idx];
  const int32_t i = ctx->bIndex;
  // 64-bit products: bIndex and trp are small in any real stream, but a
  // corrupt group must not overflow.
  auto scale = [t](int32_t factor, int16_t c) {
    int64_t v = int64_t(factor) * c / t;
    return int16_t(v < INT16_MIN ? INT16_MIN : v > INT16_MAX ? INT16_MAX : v);
  };
  MotionVector f{scale(i, col.x), scale(i, col.y)};
  MotionVector b{scale(i - t, col.x), scale(i - t, col.y)};
  MotionVector* v[2] = {&f, &b};
  const uint32_t flags = ctx->encoderFlags;
  if (flags & (FLAG_SIXTAP | FLAG_FOURTAP)) {
    const int32_t lo = (flags & FLAG_SIXTAP) ? -120 : -124;
    const int32_t hi = (flags & FLAG_SIXTAP) ? 116 : 120;
    for (MotionVector* m : v) {
      if (ctx->mbX == 0) m->x = Clamp16(m->x, lo, INT16_MAX);
      if (ctx->mbX == MbCols(ctx) - 1) m->x = Clamp16(m->x, INT16_MIN, hi);
      if (ctx->mbY == 0) m->y = Clamp16(m->y, lo, INT16_MAX);
      if (ctx->mbY == MbRows(ctx) - 1) m->y = Clamp16(m->y, INT16_MIN, hi);
    }
  } else {
    for (MotionVector* m : v) {
      m->x = MakeEven(m->x);
      m->y = MakeEven(m->y);
    }
  }
  ctx->directMvFwd[idx] = f;
  ctx->directMvBwd[idx] = b;
  return true;
}

int32_t H264_JM20_readMacroblock(H264DecContext* ctx, int16_t* coeffs) {
  MsbBitReader* br = &ctx->bits;
  MbInfo* mb = ctx->curMbInfo;
  ctx->cbp = 0;
  mb->codedBlocks = 0;
  if (!H264_mapMbType(ctx, H264_readMbTypeOrSkip(ctx))) return -1;
  const uint16_t type = mb->mbType;
  if (type == 0) {
    if (ctx->picType == PIC_B) {
      if (!H264_JM20_predictDirectMv(ctx)) return -1;
    } else {
      ctx->curRefSet->refIdx[MbIndex(ctx)] = 0;
    }
  } else if (type != MB_TYPE_INTRA4X4 && type != MB_TYPE_INTRA16X16) {
    if (!H264_readMotionInfoFromNAL(ctx)) {
      H264_printf("ERROR! H264_readMotionInfoFromNAL");
      return -1;
    }
  }
  if (type == MB_TYPE_INTRA4X4) {
    const bool ok = (ctx->encoderFlags & FLAG_8X8) ? H264_JM20_SetIntra8x8PredMode(ctx)
                                                   : H264_JM20_readIntra4x4Modes(ctx);
    if (!ok) return -1;
  }
  if (type == 0) {
    if (ctx->picType == PIC_B && ctx->skipRun >= 0) return 1;
    if (ctx->picType == PIC_P) return 0;
  }
  const bool intra = type == MB_TYPE_INTRA4X4 || type == MB_TYPE_INTRA16X16;
  ctx->cbp = H264_readCbp(br, intra ? 0 : 1);
  if (ctx->cbp == 0) return 2;
  if (ctx->cbp < 0) {
    H264_printf("ERROR!!! cbp error!\n");
    return -1;
  }
  br->read_se();  // mb_qp_delta: every macroblock keeps the picture's QP
  H264_JM20_readCoeffs(ctx, coeffs);
  return 2;
}

}  // namespace nqmvr::h264v
