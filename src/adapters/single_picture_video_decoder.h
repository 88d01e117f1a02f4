// What the MPEG-4 and motion-JPEG adapters share: one picture per group,
// decoded only after the first key group (a key group that fails closes
// that latch again), with the decoder made again whenever the picture size
// changes, and a clean floating-point state around every decoder call.
#pragma once
#include <cstdint>

#include "adapters/video_decoder.h"

namespace nqmvr {

class SinglePictureVideoDecoder : public VideoDecoder {
 public:
  DecodeResult Decode(const uint8_t* data, uint32_t length, const VideoFrameInfo* info) final;

 protected:
  // The format's own checks of a group; false refuses it as a bad argument.
  virtual bool AcceptsGroup(uint32_t length, const VideoFrameInfo& info) const = 0;
  // Makes the decoder and its buffers for the picture size of info.
  virtual DecodeResult Create(const VideoFrameInfo* info) = 0;
  // Decodes the group into the output buffer: the pictures it gave, 0 when
  // it failed.
  virtual uint32_t DecodeGroup(const uint8_t* data, uint32_t length, const VideoFrameInfo& info) = 0;

  VideoFrameInfo infoCopy_{};
  uint32_t gotKey_ = 0;
  uint32_t pending_ = 0;
};

}  // namespace nqmvr
