#include "support/es_fuzz_driver.h"

#include "nqmvr.h"
#include "support/group_stream_writer.h"
#include "support/recording_adapters.h"

namespace nqmvr::test {

void RunEsFuzzInput(const uint16_t* videoFormats, size_t formatCount, const uint8_t* data, size_t size) {
  if (size < 2 || formatCount == 0) return;
  RecordingComponents rec;
  const uint16_t format = videoFormats[(data[0] & 0x7F) % formatCount];
  const MediaHeaderBytes header =
      MakeMediaHeader(NewMediaHeader{.systemFormat = SYSTEM_ELEMENTARY, .videoFormat = format});
  NQ_MVR_Handle* h = nullptr;
  if (!NQ_MVR_CreateHandle(header.data(), 0, (data[0] & 0x80) ? 512 : 0, &h)) return;
  size_t chunk = size_t(data[1]) * 13 + 1;
  const uint8_t* p = data + 2;
  size_t left = size - 2;
  DecodedFrame frame;
  volatile uint32_t sink = 0;
  bool refused = false;
  while (left > 0) {
    const size_t n = left < chunk ? left : chunk;
    if (NQ_MVR_InputData(h, p, uint32_t(n))) {
      p += n;
      left -= n;
      refused = false;
    } else {
      // Taking frames after a refusal must make room for a piece that fits
      // the buffer at all; pieces are halved until they do.
      if (refused && chunk == 1) __builtin_trap();
      if (refused) chunk /= 2;
      refused = !refused;
    }
    while (NQ_MVR_GetOneFrame(h, &frame)) {
    }
    sink = sink + TouchAndClearHandOvers(rec.log());
  }
  NQ_MVR_ClearBuffer(h);
  NQ_MVR_DestroyHandle(h);
}

}  // namespace nqmvr::test
