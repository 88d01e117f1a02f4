// The reduced slice header of syntax "90": the parameter sets are never
// read, their values are fixed (one slice per picture, pps 0, 11-bit
// frame_num, POC type 0 with a 14-bit lsb, CAVLC, one reference per list).
#include <cstdlib>

#include "codec/h264v/h264dec_internal.h"
#include "codec/h264v/h264v_log.h"
#include "common/bit_reader.h"

namespace nqmvr::h264v {

int32_t H264_JM90_readSliceHeader(H264DecContext* ctx) {
  MsbBitReader* br = &ctx->bits;
  const int32_t frameType = ctx->picType;
  br->skip(1);  // first_mb_in_slice, ue 0
  uint32_t sliceType = br->read_ue();
  if (sliceType > 4) sliceType -= 5;
  switch (sliceType) {
    case 0: ctx->picType = PIC_P; break;
    case 1: ctx->picType = PIC_B; break;
    case 2: ctx->picType = PIC_I; break;
    default: H264_printf("Unsupported value %d in Picture Type", int(sliceType)); return 0;
  }
  br->skip(1);  // pic_parameter_set_id, ue 0
  uint32_t frameNum = br->read(11);
  const bool idr = frameNum == 0 && ctx->picType == PIC_I;
  ctx->bottomField = 0;
  if (ctx->interlaced) {
    if (br->read_bit()) ctx->bottomField = int32_t(br->read_bit());
  }
  if (idr) br->read_ue();  // idr_pic_id
  ctx->trCurrent = int32_t(br->read(14) / 2);
  if (!ctx->bottomField && ctx->picType != PIC_B) {
    if (ctx->picType == PIC_P && ctx->trCurrent < ctx->trLastRef) return 0;
    ctx->trp = ctx->trCurrent - ctx->trLastRef;
    ctx->trLastRef = ctx->trCurrent;
  }
  if (ctx->picType == PIC_I) {
    ctx->trp = 1;
    ctx->encoderFlags |= 5;
    ctx->lfIdc = 2;
  }
  ctx->chromaMvOffset =
      (ctx->interlaced && frameType == PIC_I && ctx->picType == PIC_P) ? 2 : 0;
  if (ctx->picType == PIC_B) {
    br->skip(1);  // direct_spatial_mv_pred_flag: always temporal
    if (ctx->trp == 0) {
      H264_printf("TRp could not be zero, cause errors when be divided!\n");
      return 0;
    }
    int32_t tx = (16384 + std::abs(ctx->trp / 2)) / ctx->trp;
    int32_t tb = ctx->trp + ctx->trCurrent - ctx->trLastRef;
    int32_t scale = (tb * tx + 32) >> 6;
    ctx->directScale = scale < -1024 ? -1024 : scale > 1023 ? 1023 : scale;
  }
  if (ctx->picType != PIC_I) br->skip(2);  // override flag, list 0 reordering
  if (ctx->picType == PIC_B)
    br->skip(1);  // list 1 reordering
  else if (idr)
    br->skip(2);  // no_output_of_prior_pics, long_term_reference
  else
    br->skip(1);  // adaptive_ref_pic_marking_mode
  int32_t delta = br->read_se();
  // Far outside every quantiser range; bounded so the sum can't overflow.
  if (delta < -1000) delta = -1000;
  if (delta > 1000) delta = 1000;
  ctx->qp = delta + 26;
  return 1;
}

int32_t H264_readSliceHeader(H264DecContext* ctx) {
  if (H264_JM90_readSliceHeader(ctx)) return 1;
  H264_printf("ERROR: Slice Header error!\n");
  return 0;
}

}  // namespace nqmvr::h264v
