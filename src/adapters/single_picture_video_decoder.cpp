#include "adapters/single_picture_video_decoder.h"

#include "common/cpu_level.h"
#include "common/mmx_state.h"

namespace nqmvr {

DecodeResult SinglePictureVideoDecoder::Decode(const uint8_t* data, uint32_t length,
                                               const VideoFrameInfo* info) {
  if (!data || !info || !AcceptsGroup(length, *info)) return NQ_ERR_BAD_ARGUMENT;
  if (info->groupMode == GROUP_MODE_KEY) gotKey_ = 1;
  if (!gotKey_) return NQ_ERR_NOT_READY;
  if (info->width != infoCopy_.width || info->height != infoCopy_.height) {
    DecodeResult r = Create(info);
    if (r != NQ_OK) return r;
  }
  infoCopy_ = *info;
  // Leave a clean floating-point state around the decoder, as for every
  // video decoder (emms only where the processor has MMX).
  const bool mmx = (CpuFeatures() & CPU_FEATURE_MMX) != 0;
  if (mmx) ClearMmxState();
  pending_ = DecodeGroup(data, length, *info);
  if (mmx) ClearMmxState();
  if (pending_) return NQ_OK;
  if (info->groupMode == GROUP_MODE_KEY) gotKey_ = 0;
  return NQ_ERR_NEED_MORE_DATA;
}

}  // namespace nqmvr
