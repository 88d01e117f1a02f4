// Syntax "90" macroblock layer: type, motion data, intra modes and the coded
// block pattern; the residual is read by residual_jm90.cpp.
#include "codec/h264v/macroblock_jm90.h"

#include "codec/h264v/cavlc_tables.h"
#include "codec/h264v/h264dec_internal.h"
#include "codec/h264v/h264v_log.h"

namespace nqmvr::h264v {

namespace {

constexpr int32_t kSkipped = -2;

void SetIntraMbType(H264DecContext* ctx, int32_t m) {
  ctx->bPredDir = -1;
  if (m == 0) {
    ctx->curMbInfo->mbType = MB_TYPE_INTRA4X4;
    return;
  }
  int32_t k = m - 1;
  static constexpr int8_t kModes[4] = {2, 1, 0, 3};
  ctx->curMbInfo->mbType = MB_TYPE_INTRA16X16;
  ctx->i16PredMode = kModes[k % 4];
  ctx->cbp = 16 * ((k / 4) % 3) + (k >= 12 ? 15 : 0);
}

int16_t Median(int16_t a, int16_t b, int16_t c) {
  int16_t lo = a < b ? a : b;
  int16_t hi = a < b ? b : a;
  return c < lo ? lo : c > hi ? hi : c;
}

int16_t ClampComponent(int32_t pos, int32_t v, int32_t size) {
  int32_t p = 4 * pos + v;
  if (p < -126) return int16_t(-126 - 4 * pos);
  if (p > 4 * size + 61) return int16_t(4 * size + 62 - 4 * pos);
  return int16_t(v);
}

// P skip: zero when the upper or the left macroblock is outside the
// picture or has a zero vector with reference 0, else the prediction.
void PredictSkipMv(H264DecContext* ctx) {
  RefPictureSet* set = ctx->curRefSet;
  const int32_t idx = MbIndex(ctx);
  set->refIdx[idx] = 0;
  if (ctx->mbY == 0 || ctx->mbX == 0) return;
  const int32_t up = idx - MbCols(ctx);
  const int32_t left = idx - 1;
  if (set->refIdx[up] == 0 && set->mv[up].x == 0 && set->mv[up].y == 0) return;
  if (set->refIdx[left] == 0 && set->mv[left].x == 0 && set->mv[left].y == 0) return;
  set->mv[idx] = H264_predictMv(ctx, set->mv, set->refIdx);
  set->refIdx[idx] = 0;
}

int16_t Clamp16(int32_t v, int32_t lo, int32_t hi) { return int16_t(v < lo ? lo : v > hi ? hi : v); }

// Temporal direct: the co-located vector scaled by the picture's factor.
void PredictDirectMv(H264DecContext* ctx) {
  const int32_t idx = MbIndex(ctx);
  const MotionVector col = ctx->curRefSet->mv[idx];
  const int32_t s = ctx->directScale;
  MotionVector f{int16_t((s * col.x + 128) >> 8), int16_t((s * col.y + 128) >> 8)};
  MotionVector b{int16_t(((s - 256) * col.x + 128) >> 8), int16_t(((s - 256) * col.y + 128) >> 8)};
  MotionVector* v[2] = {&f, &b};
  for (MotionVector* m : v) {
    if (ctx->mbX == 0) m->x = Clamp16(m->x, -120, INT16_MAX);
    if (ctx->mbX == MbCols(ctx) - 1) m->x = Clamp16(m->x, INT16_MIN, 116);
    if (ctx->mbY == 0) m->y = Clamp16(m->y, -120, INT16_MAX);
    if (ctx->mbY == MbRows(ctx) - 1) m->y = Clamp16(m->y, INT16_MIN, 116);
  }
  ctx->mvFwd[idx] = f;
  ctx->mvBwd[idx] = b;
  ctx->refIdxFwd[idx] = 0;
  ctx->refIdxBwd[idx] = 0;
}

bool ReadVectorDifference(H264DecContext* ctx, MotionVector* mv, int8_t* refIdx) {
  const int32_t idx = MbIndex(ctx);
  MotionVector p = H264_predictMv(ctx, mv, refIdx);
  int32_t dx = ctx->bits.read_se();
  int32_t dy = ctx->bits.read_se();
  int16_t x = int16_t(uint16_t(p.x) + uint16_t(dx));
  int16_t y = int16_t(uint16_t(p.y) + uint16_t(dy));
  refIdx[idx] = 0;
  mv[idx].x = ClampComponent(ctx->pixX, x, ctx->codedWidth);
  mv[idx].y = ClampComponent(ctx->pixY, y, ctx->codedHeight);
  return true;
}

bool ReadMotionInfo(H264DecContext* ctx) {
  const uint16_t type = ctx->curMbInfo->mbType;
  if (type == 0) {
    if (ctx->picType == PIC_P)
      PredictSkipMv(ctx);
    else
      PredictDirectMv(ctx);
    return true;
  }
  if (!H264_readMotionInfoFromNAL(ctx)) {
    H264_printf("ERROR! H264_readMotionInfoFromNAL");
    return false;
  }
  return true;
}

bool ReadIntraModes(H264DecContext* ctx) {
  MsbBitReader* br = &ctx->bits;
  const uint16_t type = ctx->curMbInfo->mbType;
  const int32_t pitch = ctx->codedWidth / 4;
  int8_t* modes = ctx->intraModes + (ctx->pixY / 4) * pitch + ctx->pixX / 4;
  if (type == MB_TYPE_INTRA4X4) {
    for (int32_t b = 0; b < 16; ++b) {
      const int32_t x = 2 * ((b >> 2) & 1) + (b & 1);
      const int32_t y = 2 * (b >> 3) + ((b >> 1) & 1);
      int8_t* m = modes + y * pitch + x;
      const bool leftIn = x > 0 || ctx->mbX > 0;
      const bool upIn = y > 0 || ctx->mbY > 0;
      int32_t pred = 2;
      if (leftIn && upIn) {
        int32_t l = m[-1];
        int32_t u = m[-pitch];
        pred = l < u ? l : u;
      }
      if (br->read_bit()) {
        *m = int8_t(pred);
      } else {
        int32_t rem = int32_t(br->read(3));
        *m = int8_t(rem < pred ? rem : rem + 1);
      }
    }
  } else {
    for (int32_t y = 0; y < 4; ++y)
      for (int32_t x = 0; x < 4; ++x) modes[y * pitch + x] = 2;
    if (type != MB_TYPE_INTRA16X16) return true;
  }
  uint32_t c = br->read_ue();
  ctx->chromaPredMode = c > 255 ? 255 : int32_t(c);
  return true;
}

}  // namespace

int32_t H264_readMbTypeOrSkip(H264DecContext* ctx) {
  MsbBitReader* br = &ctx->bits;
  if (ctx->picType == PIC_I) {
    uint32_t t = br->read_ue();
    return t > 1000 ? 1000 : int32_t(t);
  }
  if (ctx->skipRun == -1) {
    uint32_t run = br->read_ue();
    // A run longer than the picture only skips to its end.
    ctx->skipRun = run > 0x1000000u ? 0x1000000 : int32_t(run);
  }
  int32_t coded = kSkipped;
  if (ctx->skipRun <= 0) {
    uint32_t t = br->read_ue();
    coded = t > 1000 ? 1000 : int32_t(t);
  }
  --ctx->skipRun;
  return coded;
}

bool H264_mapMbType(H264DecContext* ctx, int32_t coded) {
  MbInfo* mb = ctx->curMbInfo;
  if (coded == kSkipped) {
    mb->mbType = 0;
    ctx->bPredDir = ctx->picType == PIC_B ? 2 : 0;
    return true;
  }
  int32_t intra = -1;
  if (ctx->picType == PIC_I) {
    intra = coded;
  } else if (ctx->picType == PIC_P) {
    if (coded <= 4) {
      mb->mbType = uint16_t(coded + 1);
      ctx->bPredDir = 0;
      return true;
    }
    intra = coded - 5;
  } else {
    if (coded == 0) {
      mb->mbType = 0;
      ctx->bPredDir = 2;
      return true;
    }
    if (coded <= 3) {
      mb->mbType = 1;
      ctx->bPredDir = coded - 1;
      return true;
    }
    if (coded >= 23) intra = coded - 23;
  }
  if (intra < 0 || intra > 24) {
    H264_printf("macroblock type %d is error\n", int(coded));
    return false;
  }
  SetIntraMbType(ctx, intra);
  return true;
}

MotionVector H264_predictMv(const H264DecContext* ctx, const MotionVector* mv,
                            const int8_t* refIdx) {
  const int32_t cols = MbCols(ctx);
  const int32_t idx = MbIndex(ctx);
  const MotionVector zero{0, 0};
  const bool hasLeft = ctx->mbX > 0;
  const bool hasUp = ctx->mbY > 0;
  int32_t n = -1;
  if (hasUp && ctx->mbX < cols - 1)
    n = idx - cols + 1;
  else if (hasUp && ctx->mbX > 0)
    n = idx - cols - 1;
  const int8_t ra = hasLeft ? refIdx[idx - 1] : -1;
  const int8_t rb = hasUp ? refIdx[idx - cols] : -1;
  const int8_t rn = n >= 0 ? refIdx[n] : -1;
  const MotionVector a = hasLeft ? mv[idx - 1] : zero;
  const MotionVector b = hasUp ? mv[idx - cols] : zero;
  const MotionVector c = n >= 0 ? mv[n] : zero;
  if (ra < 0 && rb < 0 && rn < 0) return zero;
  const int32_t hits = (ra == 0) + (rb == 0) + (rn == 0);
  if (hits == 1) return ra == 0 ? a : rb == 0 ? b : c;
  if (!hasUp) return a;
  return MotionVector{Median(a.x, b.x, c.x), Median(a.y, b.y, c.y)};
}

bool H264_readMotionInfoFromNAL(H264DecContext* ctx) {
  if (ctx->picType == PIC_P) return ReadVectorDifference(ctx, ctx->curRefSet->mv, ctx->curRefSet->refIdx);
  if (ctx->bPredDir == 0 || ctx->bPredDir == 2)
    if (!ReadVectorDifference(ctx, ctx->mvFwd, ctx->refIdxFwd)) return false;
  if (ctx->bPredDir == 1 || ctx->bPredDir == 2)
    if (!ReadVectorDifference(ctx, ctx->mvBwd, ctx->refIdxBwd)) return false;
  return true;
}

int32_t H264_JM90_readMacroblock(H264DecContext* ctx, int16_t* coeffs) {
  MsbBitReader* br = &ctx->bits;
  MbInfo* mb = ctx->curMbInfo;
  ctx->cbp = 0;
  mb->codedBlocks = 0;
  int32_t coded = H264_readMbTypeOrSkip(ctx);
  if (!H264_mapMbType(ctx, coded)) return -1;
  if (ctx->encoderFlags & 0x08) return -1;  // no 8x8 transform in this syntax
  const uint16_t type = mb->mbType;
  if (type != MB_TYPE_INTRA4X4 && type != MB_TYPE_INTRA16X16 && !ReadMotionInfo(ctx)) return -1;
  if (!ReadIntraModes(ctx)) return -1;
  if (type == 0) {
    if (ctx->picType == PIC_B && ctx->skipRun >= 0) return 1;
    if (ctx->picType == PIC_P) return 0;
  }
  if (type != MB_TYPE_INTRA16X16) {
    ctx->cbp = H264_readCbp(br, type == MB_TYPE_INTRA4X4 ? 0 : 1);
    if (ctx->cbp < 0) {
      H264_printf("read cbp error!\n");
      return -1;
    }
    if (ctx->cbp == 0) return 2;
  }
  br->read_se();  // mb_qp_delta: every macroblock keeps the picture's QP
  if (H264_JM90_readCoeffsFromNAL(ctx, coeffs) < 0) {
    H264_printf("H264_JM90_readCoeffsFromNAL error!\n");
    return -1;
  }
  return 2;
}

}  // namespace nqmvr::h264v
