#include "adapters/mpeg4_video_decoder.h"

#include <limits>

#include "adapters/video_picture_output.h"
#include "adapters/adapter_factory.h"
#include "common/component_maker.h"

namespace nqmvr {

bool Mpeg4VideoDecoder::AcceptsGroup(uint32_t, const VideoFrameInfo& info) const {
  // The output buffer holds one picture: a group announcing B frames would
  // have the decoder take the following bytes for more frames.
  return info.blockCount == 1 && info.groupMode >= GROUP_MODE_KEY && info.groupMode < GROUP_MODE_ANCHOR_1B &&
         info.height >= 64 && info.width >= 96;
}

uint32_t Mpeg4VideoDecoder::DecodeGroup(const uint8_t* data, uint32_t length, const VideoFrameInfo& info) {
  const uint32_t maxLength = uint32_t(std::numeric_limits<int32_t>::max());
  const int32_t groupLength = int32_t(length > maxLength ? maxLength : length);
  const int32_t pictures =
      MPEG4_DecodeGroupToBuffer(context_, data, groupLength, int32_t(info.groupMode), outputBuffer_.data());
  return pictures > 0 ? uint32_t(pictures) : 0;
}

// The size is recorded (by the caller, in infoCopy_) only after everything
// for it exists, so a failed creation is retried with the next group.
DecodeResult Mpeg4VideoDecoder::Create(const VideoFrameInfo* info) {
  Release();
  param_.alignedWidth = (info->width + 15) & ~15u;
  param_.alignedHeight = (info->height + 15) & ~15u;
  param_.width = info->width;
  param_.height = info->height;
  param_.postFilterFlags = 0;
  if (MPEG4_GetMemSize(&param_) != MPEG4_OK) return NQ_ERR_BAD_ARGUMENT;
  const uint64_t pictureBytes = uint64_t(info->width) * info->height * 3 / 2;
  if (!memory_.reset(param_.memSize) || !outputBuffer_.reset(size_t(pictureBytes))) {
    Release();
    return NQ_ERR_NO_MEMORY;
  }
  param_.memory = memory_.data();
  Mpeg4Context* context = nullptr;
  if (MPEG4_Create(&param_, &context) != MPEG4_OK) {
    Release();
    return NQ_ERR_NO_MEMORY;
  }
  context_ = context;
  return NQ_OK;
}

// The decoder has no destroy call: its state lives in the working block.
void Mpeg4VideoDecoder::Release() {
  context_ = nullptr;
  outputBuffer_.release();
  memory_.release();
  param_.memory = nullptr;
  pending_ = 0;
  infoCopy_.width = 0;
  infoCopy_.height = 0;
}

DecodeResult Mpeg4VideoDecoder::GetFrame(DecodedFrame* out, uint32_t* pending) {
  if (!out || !pending) return NQ_ERR_BAD_ARGUMENT;
  if (pending_ == 0) return NQ_ERR_NOT_READY;
  WriteVideoPictureFrame(infoCopy_, 0, outputBuffer_.data(), uint32_t(uint64_t(infoCopy_.width) * infoCopy_.height * 3 / 2), out);
  --pending_;
  *pending = pending_;
  return NQ_OK;
}

DecodeResult Mpeg4VideoDecoder::SetThrowBFrameNum(uint32_t count, uint32_t* previous) {
  return previous && count <= 2 ? NQ_ERR_UNSUPPORTED : NQ_ERR_BAD_ARGUMENT;
}

DecodeResult Mpeg4VideoDecoder::ClearBuffer() {
  pending_ = 0;
  gotKey_ = 0;
  return NQ_OK;
}

DecodeResult MakeMpeg4VideoDecoder(std::unique_ptr<VideoDecoder>& out) {
  return MakeComponent<Mpeg4VideoDecoder>(out);
}

}  // namespace nqmvr
