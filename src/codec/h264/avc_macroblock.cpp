// Decoder A's macroblock layer: mb_skip_run and mb_type, the intra
// prediction modes, coded_block_pattern and mb_qp_delta, then the residual.
#include "codec/h264/avc_internal.h"

namespace nqmvr {
namespace {

constexpr uint16_t kPTypes[5] = {0x1000, 0x3001, 0x3002, 0x3003, 0x3803};
// B mb_type 0..22: direct, then the list use and partition shape of the
// inter types.
constexpr uint16_t kBTypes[23] = {0x0400, 0x1000, 0x4000, 0x5000, 0x3001, 0x3002, 0xC001, 0xC002,
                                  0x9001, 0x9002, 0x6001, 0x6002, 0xB001, 0xB002, 0xE001, 0xE002,
                                  0x7001, 0x7002, 0xD001, 0xD002, 0xF001, 0xF002, 0xF003};

// Neighbour flags of a 4x4 block: bit 0 left, 1 above, 2 above right,
// 3 above left.
constexpr uint8_t kLeft = 1, kAbove = 2, kAboveRight = 4, kAboveLeft = 8;

// What a mode reads besides the samples it may do without.
constexpr uint8_t kIntra4x4Needs[9] = {kAbove, kLeft, 0, kAbove, kLeft | kAbove | kAboveLeft,
                                       kLeft | kAbove | kAboveLeft, kLeft | kAbove | kAboveLeft,
                                       kAbove, kLeft};

// Availability of 4x4 block (bx, by) from the macroblock's bits.
uint8_t avc_block_avail(uint32_t mb, int bx, int by) {
  const bool left = mb & 1, above = (mb >> 1) & 1, aboveRight = (mb >> 3) & 1;
  uint8_t m = 0;
  if (bx > 0 || left) m |= kLeft;
  if (by > 0 || above) m |= kAbove;
  if (bx > 0 && by > 0) m |= kAboveLeft;
  else if (bx == 0 && by == 0 && left && above) m |= kAboveLeft;
  else if (bx == 0 && by > 0 && left) m |= kAboveLeft;
  else if (by == 0 && bx > 0 && above) m |= kAboveLeft;
  if (by == 0) {
    if (bx < 3 ? above : aboveRight) m |= kAboveRight;
  } else if (bx != 3 && !((by == 1 || by == 3) && bx == 1)) {
    m |= kAboveRight;
  }
  return m;
}

// The predictors' needs of the macroblock: bit 0 left, bit 1 above, both for
// the modes that read the corner too (the corner exists when both do).
bool avc_mb_mode_ok(uint32_t mb, int needsLeft, int needsAbove) {
  return (!needsLeft || (mb & 1)) && (!needsAbove || (mb & 2));
}

int avc_read_intra4x4_modes(AvcContext* ctx) {
  AvcBitReader* br = &ctx->bits;
  const int32_t row = int32_t(avc_intra_mode_row(ctx));
  int8_t* cur = ctx->intraModesCur + 4 * ctx->mbX;
  const int8_t* above = ctx->intraModesAbove + 3 * row + 4 * ctx->mbX;
  const uint32_t mb = ctx->availCur[ctx->mbX];
  for (int idx = 0; idx < 16; ++idx) {
    const int bx = ((idx >> 2) & 1) * 2 + (idx & 1);
    const int by = ((idx >> 3) & 1) * 2 + ((idx >> 1) & 1);
    const int8_t a = cur[by * row + bx - 1];
    const int8_t b = by ? cur[(by - 1) * row + bx] : above[bx];
    int32_t pred = a < b ? a : b;
    if (pred < 0) pred = 2;
    int32_t mode;
    if (br->read(1)) {
      mode = pred;
    } else {
      const int32_t r = int32_t(br->read(3));
      mode = r < pred ? r : r + 1;
    }
    if (mode > 8) return 0;
    const uint8_t needs = kIntra4x4Needs[mode];
    if ((avc_block_avail(mb, bx, by) & needs) != needs) return 0;
    cur[by * row + bx] = int8_t(mode);
  }
  return 1;
}

int avc_read_intra_modes(AvcContext* ctx) {
  if (*ctx->curMbInfo == AVC_MB_I4X4 && !avc_read_intra4x4_modes(ctx)) return 0;
  const uint32_t mode = ctx->bits.read_ue();
  if (mode > 3) return 0;
  // DC, horizontal, vertical, plane.
  const uint32_t mb = ctx->availCur[ctx->mbX];
  if (!avc_mb_mode_ok(mb, mode == 1 || mode == 3, mode == 2 || mode == 3)) return 0;
  ctx->chromaPredMode = int32_t(mode);
  return 1;
}

// Intra mb_type 0..24: the type word, and for I_16x16 the prediction mode
// (DC 0, horizontal 1, vertical 2, plane 3) and coded_block_pattern.
int avc_classify_intra(AvcContext* ctx, uint32_t mbType) {
  if (mbType == 0) {
    *ctx->curMbInfo = AVC_MB_I4X4;
    return 1;
  }
  if (mbType > 24) return 0;  // I_PCM and beyond
  static constexpr int32_t kModeOfStandard[4] = {2, 1, 0, 3};
  const uint32_t k = mbType - 1;
  *ctx->curMbInfo = AVC_MB_I16X16;
  ctx->i16PredMode = kModeOfStandard[k % 4];
  ctx->cbp = int32_t(((k / 4) % 3) << 4) | (k >= 12 ? 15 : 0);
  const uint32_t mb = ctx->availCur[ctx->mbX];
  const int m = ctx->i16PredMode;
  return avc_mb_mode_ok(mb, m == 1 || m == 3, m == 2 || m == 3) ? 1 : 0;
}

}  // namespace

int avc_read_macroblock(AvcContext* ctx, int16_t* coeffs) {
  AvcBitReader* br = &ctx->bits;
  ctx->cbp = 0;
  uint32_t value;
  bool skipped = false;
  if (ctx->picType == 2) {
    value = br->read_ue();
  } else {
    if (ctx->skipRun == -1) ctx->skipRun = int32_t(br->read_ue() & 0x7FFFFFFF);
    if (ctx->skipRun == 0) {
      value = br->read_ue();
      if (ctx->picType == 0) value = value == 0xFFFFFFFFu ? value : value + 1;
    } else {
      value = 0;
      skipped = true;
    }
    --ctx->skipRun;
  }
  uint16_t* type = ctx->curMbInfo;
  if (ctx->picType == 2) {
    if (!avc_classify_intra(ctx, value)) return 0;
  } else if (ctx->picType == 0) {
    if (value == 0) {
      *type = 0x1200;
    } else if (value <= 5) {
      *type = kPTypes[value - 1];
    } else if (!avc_classify_intra(ctx, value - 6)) {
      return 0;
    }
    avc_colocated_types(ctx)[ctx->mbIndex] = avc_is_intra(*type) ? 0 : uint8_t(*type & 3);
  } else if (value < 23) {
    *type = kBTypes[value];
  } else if (!avc_classify_intra(ctx, value - 23)) {
    return 0;
  }
  if (avc_is_intra(*type)) {
    if (!avc_read_intra_modes(ctx)) return 0;
  } else if (!avc_read_motion(ctx, type)) {
    return 0;
  }
  if (skipped) return 1;
  if (*type != AVC_MB_I16X16) {
    ctx->cbp = avc_read_cbp(br, *type == AVC_MB_I4X4);
    if (ctx->cbp < 0) return 0;
    if (ctx->cbp == 0) return 1;
  }
  br->read_se();  // mb_qp_delta: the picture keeps one QP
  return avc_read_residual(ctx, coeffs);
}

}  // namespace nqmvr
