// Decoder A's slice header: picture type, order count, the temporal-direct
// scale and the picture QP; every other field is read past.
#include <cstdlib>

#include "codec/h264/avc_internal.h"

namespace nqmvr {

int avc_parse_slice_header(AvcContext* ctx) {
  AvcBitReader* br = &ctx->bits;
  const int32_t prevType = ctx->picType;
  br->read_ue();  // first_mb_in_slice
  uint32_t sliceType = br->read_ue();
  if (sliceType > 4) sliceType -= 5;
  if (sliceType > 2) return 0;  // SP, SI and codes out of range
  ctx->picType = int32_t(sliceType);
  const int32_t type = ctx->picType;
  br->read_ue();  // pic_parameter_set_id
  const uint32_t frameNum = br->read(uint32_t(ctx->log2MaxFrameNum));
  const bool idr = frameNum == 0 && type == 2;
  ctx->bottomField = 0;
  if (ctx->interlaced && br->read(1)) ctx->bottomField = int32_t(br->read(1));
  if (idr) br->read_ue();  // idr_pic_id
  ctx->trCurrent = int32_t(br->read(uint32_t(ctx->log2MaxPocLsb)) >> 1);
  if (!ctx->bottomField) {
    if (type == 2) {
      ctx->trLastRef = ctx->trCurrent;
    } else if (type == 0) {
      if (ctx->trCurrent < ctx->trLastRef) return 0;
      ctx->trLastRef = ctx->trCurrent;
    }
  }
  ctx->chromaMvOffset = (ctx->interlaced && prevType == 2 && type == 0) ? 2 : 0;
  if (type == 1) {
    br->skip(1);  // direct_spatial_mv_pred_flag
    if (ctx->trp == 0) return 0;
    const int32_t td = ctx->trp;
    const int32_t tb = ctx->trCurrent - ctx->trLastRef + td;
    const int32_t tx = (16384 + std::abs(td / 2)) / td;
    int32_t scale = (tb * tx + 32) >> 6;
    ctx->directScale = scale < -1024 ? -1024 : (scale > 1023 ? 1023 : scale);
  }
  if (type != 2) {
    if (br->read(1)) {  // num_ref_idx_active_override_flag
      br->read_ue();
      if (type == 1) br->read_ue();
    }
    if (br->read(1)) return 0;  // ref_pic_list_reordering_flag_l0
    if (type == 1 && br->read(1)) return 0;
  }
  if (type != 1) {
    if (idr) {
      br->skip(2);  // no_output_of_prior_pics_flag, long_term_reference_flag
    } else if (br->read(1)) {
      return 0;  // adaptive_ref_pic_marking_mode_flag
    }
  }
  // Far out-of-range deltas must not overflow: any value outside 0..51
  // fails the picture set-up.
  const int64_t qp = 26 + int64_t(br->read_se());
  ctx->qp = qp < -1 ? -1 : (qp > 52 ? 52 : int32_t(qp));
  if (ctx->deblockControlPresent && br->read_ue() == 0) {
    br->read_se();
    br->read_se();
  }
  return 1;
}

}  // namespace nqmvr
