#include "adapters/mjpeg_video_decoder.h"

#include <algorithm>
#include <limits>
#include <new>

#include "adapters/adapter_factory.h"
#include "adapters/video_picture_output.h"
#include "common/component_maker.h"

namespace nqmvr {

bool MjpegVideoDecoder::AcceptsGroup(uint32_t length, const VideoFrameInfo& info) const {
  return info.blockCount == 1 && info.height >= 64 && info.width >= 96 && length >= FrameHeader::kSize;
}

uint32_t MjpegVideoDecoder::DecodeGroup(const uint8_t* data, uint32_t length, const VideoFrameInfo& info) {
  // The JPEG picture follows the block's frame header.
  uint32_t jpegLength = length - uint32_t(FrameHeader::kSize);
  DjpegIo io;
  io.input = data + FrameHeader::kSize;
  io.inputLength = int32_t(std::min<uint32_t>(jpegLength, std::numeric_limits<int32_t>::max()));
  io.output = outputBuffer_.data();
  io.outputCapacity = uint32_t(outputBuffer_.size());
  io.displayWidth = uint16_t(info.width);
  io.displayHeight = uint16_t(info.height);
  return DJPEG_Decode(context_, &io) == DJPEG_OK ? 1 : 0;
}

// The picture size is recorded only once every buffer for it exists, so
// that after a failure the next group of that size tries again.
DecodeResult MjpegVideoDecoder::Create(const VideoFrameInfo* info) {
  Release();
  DjpegMem mem;
  DJPEG_GetMemSize(&mem);
  if (!memory_.reset(mem.size)) return NQ_ERR_NO_MEMORY;
  mem.memory = memory_.data();
  DjpegContext* context = nullptr;
  DJPEG_Create(&mem, &context);
  if (!context) return NQ_ERR_NO_MEMORY;
  context_ = context;

  // The decoder's capacity is a 32-bit count of three pictures.
  uint64_t pictureBytes = uint64_t(info->width) * info->height * 3 / 2;
  if (3 * pictureBytes > std::numeric_limits<uint32_t>::max() ||
      !outputBuffer_.reset(size_t(3 * pictureBytes)))
    return NQ_ERR_NO_MEMORY;
  pictureBytes_ = uint32_t(pictureBytes);
  infoCopy_.width = info->width;
  infoCopy_.height = info->height;
  return NQ_OK;
}

// Without buffers nothing is pending and no size is served.
void MjpegVideoDecoder::Release() {
  context_ = nullptr;
  memory_.release();
  outputBuffer_.release();
  pictureBytes_ = 0;
  pending_ = 0;
  infoCopy_.width = 0;
  infoCopy_.height = 0;
}

DecodeResult MjpegVideoDecoder::GetFrame(DecodedFrame* out, uint32_t* pending) {
  if (!out || !pending || pending_ == 0) return NQ_ERR_BAD_ARGUMENT;
  WriteVideoPictureFrame(infoCopy_, 0, outputBuffer_.data(), pictureBytes_, out);
  --pending_;
  *pending = pending_;
  return NQ_OK;
}

DecodeResult MjpegVideoDecoder::SetThrowBFrameNum(uint32_t, uint32_t*) {
  return NQ_ERR_UNSUPPORTED;
}

// Motion JPEG has no key latch to close and no references to drop.
DecodeResult MjpegVideoDecoder::ClearBuffer() { return NQ_OK; }

DecodeResult MakeMjpegVideoDecoder(std::unique_ptr<VideoDecoder>& out) {
  return MakeComponent<MjpegVideoDecoder>(out);
}

}  // namespace nqmvr
