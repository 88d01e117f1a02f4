// Arbitrary bytes into a bare H.264 handle with recording adapters (see
// support/es_fuzz_driver.h): the first byte picks video format 1 or 0x100
// and the buffer size, the second the piece size, the rest is the stream.
#include <cstddef>
#include <cstdint>

#include "common/media_header.h"
#include "support/es_fuzz_driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const uint16_t kFormats[] = {nqmvr::VIDEO_H264_VARIANT, nqmvr::VIDEO_H264};
  nqmvr::test::RunEsFuzzInput(kFormats, 2, data, size);
  return 0;
}
