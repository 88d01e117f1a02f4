// The motion-JPEG adapter (video format 4): one JPEG picture per group,
// decoded after the first key group, with the decoder created again
// whenever the picture size changes.
#pragma once
#include <cstdint>

#include "adapters/single_picture_video_decoder.h"
#include "codec/jpeg/djpeg.h"
#include "common/aligned_buffer.h"

namespace nqmvr {

class MjpegVideoDecoder final : public SinglePictureVideoDecoder {
 public:
  MjpegVideoDecoder() = default;
  ~MjpegVideoDecoder() override { Release(); }

  DecodeResult GetFrame(DecodedFrame* out, uint32_t* pending) override;
  DecodeResult SetThrowBFrameNum(uint32_t count, uint32_t* previous) override;
  DecodeResult ClearBuffer() override;

 private:
  bool AcceptsGroup(uint32_t length, const VideoFrameInfo& info) const override;
  DecodeResult Create(const VideoFrameInfo* info) override;
  uint32_t DecodeGroup(const uint8_t* data, uint32_t length, const VideoFrameInfo& info) override;
  void Release();

  uint32_t pictureBytes_ = 0;
  DjpegContext* context_ = nullptr;
  AlignedBuffer memory_;
  AlignedBuffer outputBuffer_;  // three pictures of pictureBytes_
};

}  // namespace nqmvr
