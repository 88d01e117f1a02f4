// The MPEG-4 adapter (video format 3): one VOP per group, decoded after the
// first key group, with the decoder created again whenever the picture size
// changes.
#pragma once
#include <cstdint>

#include "adapters/video_decoder.h"
#include "codec/mpeg4/mpeg4dec.h"
#include "common/aligned_buffer.h"
#include "common/decoder_params.h"

namespace nqmvr {

class Mpeg4VideoDecoder final : public VideoDecoder {
 public:
  Mpeg4VideoDecoder() = default;
  ~Mpeg4VideoDecoder() override { Release(); }

  DecodeResult Decode(const uint8_t* data, uint32_t length, const VideoFrameInfo* info) override;
  DecodeResult GetFrame(DecodedFrame* out, uint32_t* pending) override;
  DecodeResult SetThrowBFrameNum(uint32_t count, uint32_t* previous) override;
  DecodeResult ClearBuffer() override;

 private:
  DecodeResult Create(const VideoFrameInfo* info);
  void Release();

  VideoFrameInfo infoCopy_{};
  uint32_t gotKey_ = 0;
  uint32_t pending_ = 0;
  Mpeg4Context* context_ = nullptr;
  AlignedBuffer outputBuffer_;  // one picture
  AlignedBuffer memory_;
  Mpeg4Param param_{};
};

}  // namespace nqmvr
