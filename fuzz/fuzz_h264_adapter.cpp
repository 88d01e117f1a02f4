// Drives the H.264 video adapter with its real decoders through a sequence
// of operations read from the input: groups with their records, picture
// take-out, throw-B counts and clearing.
#include <cstddef>
#include <cstdint>

#include "adapters/h264_video_decoder.h"
#include "common/bytes.h"
#include "video_adapter_driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  nqmvr::H264VideoDecoder adapter;
  nqmvr::fuzz::DriveVideoAdapter(adapter, data, size, 4095,
                                 [](nqmvr::fuzz::Reader& in, nqmvr::VideoFrameInfo& info) {
                                   const uint8_t flags = in.byte();
                                   info.variant = flags & 1 ? 0x100 : 1;
                                   info.groupMode = 0x1000 + ((flags >> 1) & 7);
                                   info.blockCount = (flags >> 4) & 7;
                                   info.interlaced = (flags >> 7) & 1;
                                   info.fieldRebuild = in.byte() & 1;
                                   info.frameNumber = in.u16();
                                   info.timeStampMs = in.u16();
                                   info.frameIntervalMs = in.byte() % 50;
                                   // Sizes up to 1023 x 1023 keep each run fast; odd sizes
                                   // included.
                                   info.width = in.u16() % 1024;
                                   info.height = in.u16() % 1024;
                                 });
  return 0;
}
