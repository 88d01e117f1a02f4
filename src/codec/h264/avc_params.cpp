// Decoder A's sequence and picture parameter sets: only what the decoder
// keeps is read, and only the form its streams use is accepted.
#include "codec/h264/avc_internal.h"

namespace nqmvr {

int avc_parse_sps(AvcContext* ctx, const uint8_t* data, uint32_t length) {
  AvcBitReader br(data, length);
  const uint32_t profile = br.read(8);
  br.skip(4);                       // constraint flags
  if (br.read(4) != 0) return 0;    // reserved_zero_4bits
  br.skip(8);                       // level_idc
  if (br.read(1) != 1) return 0;    // seq_parameter_set_id 0
  if (profile == 100 || profile == 110 || profile == 122 || profile == 144) {
    if (br.read_ue() != 1) return 0;  // chroma_format_idc 4:2:0
    if (br.read_ue() != 0 || br.read_ue() != 0) return 0;  // 8-bit samples
    if (br.read(1) != 0) return 0;  // transform bypass
    if (br.read(1) != 0) return 0;  // scaling matrices
  }
  // frame_num and pic_order_cnt_lsb are read with at most 16 bits.
  const uint32_t frameNumMinus4 = br.read_ue();
  if (frameNumMinus4 > 12) return 0;
  if (br.read_ue() != 0) return 0;  // pic_order_cnt_type 0
  const uint32_t pocMinus4 = br.read_ue();
  if (pocMinus4 > 12) return 0;
  br.read_ue();  // num_ref_frames
  br.skip(1);    // gaps_in_frame_num_value_allowed_flag
  const uint64_t width = (uint64_t(br.read_ue()) + 1) * 16;
  const uint64_t height = (uint64_t(br.read_ue()) + 1) * 16;
  const uint32_t interlaced = br.read(1) == 0 ? 1 : ctx->interlaced;
  if (br.overrun()) return 0;
  if (width != uint64_t(uint32_t(ctx->codedWidth)) ||
      height != uint64_t(uint32_t(ctx->codedHeight)) || interlaced != ctx->interlaced)
    return 0;
  ctx->log2MaxFrameNum = int32_t(frameNumMinus4 + 4);
  ctx->log2MaxPocLsb = int32_t(pocMinus4 + 4);
  return 1;
}

int avc_parse_pps(AvcContext* ctx, const uint8_t* data, uint32_t length) {
  AvcBitReader br(data, length);
  br.read_ue();  // pic_parameter_set_id
  br.read_ue();  // seq_parameter_set_id
  br.skip(2);    // entropy_coding_mode_flag, pic_order_present_flag
  if (br.read_ue() > 1) return 0;  // num_slice_groups_minus1
  br.read_ue();
  br.read_ue();  // num_ref_idx_l0/l1_default_active_minus1
  br.skip(3);    // weighted_pred_flag, weighted_bipred_idc
  br.read_se();
  br.read_se();
  br.read_se();  // pic_init_qp_minus26, pic_init_qs_minus26, chroma_qp_index_offset
  const uint32_t deblockControl = br.read(1);
  if (br.overrun()) return 0;
  ctx->deblockControlPresent = deblockControl;
  return 1;
}

}  // namespace nqmvr
