// Arbitrary bytes into a bare MPEG-4 handle with recording adapters (see
// support/es_fuzz_driver.h): the first byte picks the buffer size, the
// second the piece size, the rest is the stream.
#include <cstddef>
#include <cstdint>

#include "common/media_header.h"
#include "support/es_fuzz_driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const uint16_t kFormats[] = {nqmvr::VIDEO_MPEG4};
  nqmvr::test::RunEsFuzzInput(kFormats, 1, data, size);
  return 0;
}
