// Drives the MPEG-4 video adapter through a sequence of operations read from
// the input: groups (frame-record chains of any length, any group record),
// picture take-out, throw-B counts and clearing.
#include <cstddef>
#include <cstdint>

#include "adapters/mpeg4_video_decoder.h"
#include "video_adapter_driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  nqmvr::Mpeg4VideoDecoder adapter;
  nqmvr::fuzz::DriveVideoAdapter(adapter, data, size, 65535,
                                 [](nqmvr::fuzz::Reader& in, nqmvr::VideoFrameInfo& info) {
                                   const uint8_t flags = in.byte();
                                   info.groupMode = 0x1000 + (flags & 7);
                                   info.blockCount = (flags >> 3) & 3;
                                   info.frameNumber = in.u16();
                                   info.frameIntervalMs = in.byte() % 50;
                                   // Up to 1023 x 1023 keeps runs fast; odd sizes included.
                                   info.width = in.u16() % 1024;
                                   info.height = in.u16() % 1024;
                                 });
  return 0;
}
