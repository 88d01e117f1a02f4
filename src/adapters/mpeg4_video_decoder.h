// The MPEG-4 adapter (video format 3): one VOP per group, decoded after the
// first key group, with the decoder created again whenever the picture size
// changes.
#pragma once
#include <cstdint>

#include "adapters/single_picture_video_decoder.h"
#include "codec/mpeg4/mpeg4dec.h"
#include "common/aligned_buffer.h"
#include "common/decoder_params.h"

namespace nqmvr {

class Mpeg4VideoDecoder final : public SinglePictureVideoDecoder {
 public:
  Mpeg4VideoDecoder() = default;
  ~Mpeg4VideoDecoder() override { Release(); }

  DecodeResult GetFrame(DecodedFrame* out, uint32_t* pending) override;
  DecodeResult SetThrowBFrameNum(uint32_t count, uint32_t* previous) override;
  DecodeResult ClearBuffer() override;

 private:
  bool AcceptsGroup(uint32_t length, const VideoFrameInfo& info) const override;
  DecodeResult Create(const VideoFrameInfo* info) override;
  uint32_t DecodeGroup(const uint8_t* data, uint32_t length, const VideoFrameInfo& info) override;
  void Release();

  Mpeg4Context* context_ = nullptr;
  AlignedBuffer outputBuffer_;  // one picture
  AlignedBuffer memory_;
  Mpeg4Param param_{};
};

}  // namespace nqmvr
