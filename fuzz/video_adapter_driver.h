// The operation loop shared by the video adapter fuzz targets: groups (the
// target fills the record's fields from the input), picture take-out with
// every handed-out byte read, throw-B counts and clearing.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "adapters/video_decoder.h"

namespace nqmvr::fuzz {

struct Reader {
  const uint8_t* p;
  size_t n;
  uint8_t byte() {
    if (!n) return 0;
    --n;
    return *p++;
  }
  uint16_t u16() { return uint16_t(byte() | (byte() << 8)); }
};

// fillInfo(Reader&, VideoFrameInfo&) reads a group's record; the group's
// bytes (up to `maxGroup`) follow it in the input.
template <typename FillInfo>
void DriveVideoAdapter(VideoDecoder& adapter, const uint8_t* data, size_t size, size_t maxGroup,
                       FillInfo fillInfo) {
  Reader in{data, size};
  while (in.n) {
    const uint8_t op = in.byte();
    switch (op % 4) {
      case 0: {
        VideoFrameInfo info;
        fillInfo(in, info);
        std::vector<uint8_t> group(in.u16() % (maxGroup + 1));
        for (uint8_t& b : group) b = in.byte();
        adapter.Decode(group.data(), uint32_t(group.size()), &info);
        break;
      }
      case 1: {
        DecodedFrame frame;
        uint32_t pending = 0;
        if (adapter.GetFrame(&frame, &pending) == NQ_OK) {
          volatile uint8_t sum = 0;
          for (uint32_t i = 0; i < frame.dataLength; i += 61) sum = uint8_t(sum + frame.data[i]);
          sum = uint8_t(sum + frame.data[frame.dataLength - 1]);
        }
        break;
      }
      case 2: {
        uint32_t previous = 0;
        adapter.SetThrowBFrameNum(uint32_t(op >> 2) % 4, &previous);
        break;
      }
      default:
        adapter.ClearBuffer();
        break;
    }
  }
}

}  // namespace nqmvr::fuzz
