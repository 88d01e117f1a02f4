// The DecodedFrame a video adapter hands out for one picture of a group.
#pragma once
#include <cstdint>

#include "common/frame_records.h"
#include "nqmvr.h"

namespace nqmvr {

// Picture k of the group described by info, `length` bytes at data.
inline void WriteVideoPictureFrame(const VideoFrameInfo& info, uint32_t k, uint8_t* data,
                                   uint32_t length, DecodedFrame* out) {
  out->kind = NQ_MVR_FRAME_VIDEO;
  out->data = data;
  out->format0 = info.width;
  out->format1 = info.height;
  // A coded rate above 1000 frames per second has no whole frame interval.
  out->format2 = info.frameIntervalMs ? 1000 / info.frameIntervalMs : 0;
  out->dataLength = length;
  out->frameNumber = int32_t(info.frameNumber + k);
  out->timeStampMs = info.timeStampMs + k * info.frameIntervalMs;
  WriteFrameDateTime(out, info);
}

}  // namespace nqmvr
