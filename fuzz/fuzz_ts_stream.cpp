// Arbitrary bytes into a transport-stream handle with recording adapters
// (and so through the packet queue): the first byte picks the formats and
// the buffer size, the second the piece size, the rest is the stream. The
// recorders copy every hand-over's data out of the parser's buffer, so a
// length past what is collected shows at once.
#include <cstddef>
#include <cstdint>

#include "nqmvr.h"
#include "support/group_stream_writer.h"
#include "support/recording_adapters.h"

using namespace nqmvr;
using namespace nqmvr::test;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  static const uint16_t kVideo[] = {VIDEO_H264_VARIANT, VIDEO_H264, VIDEO_MPEG4, VIDEO_H264_VARIANT};
  static const uint16_t kAudio[] = {AUDIO_G711_ULAW, AUDIO_G711_ALAW, AUDIO_MPEG, 0};
  RecordingComponents rec;
  MediaHeaderBytes header = MakeMediaHeader(NewMediaHeader{.systemFormat = SYSTEM_TRANSPORT,
                                                           .videoFormat = kVideo[data[0] & 3],
                                                           .audioFormat = kAudio[(data[0] >> 2) & 3],
                                                           .audioBitRate = 64000});
  NQ_MVR_Handle* h = nullptr;
  const uint32_t bufferSize = (data[0] & 0x10) ? 1000 : (data[0] & 0x20) ? 40000 : 0;
  if (!NQ_MVR_CreateHandle(header.data(), 0, bufferSize, &h)) return 0;
  if (data[0] & 0x40) NQ_MVR_SetSkipAudio(h, 1);
  size_t chunk = (data[1] & 0x80) ? size_t(data[1] & 0x7F) * 188 + 188 : size_t(data[1]) * 11 + 1;
  const uint8_t* p = data + 2;
  size_t left = size - 2;
  DecodedFrame frame;
  volatile uint32_t sink = 0;
  while (left > 0) {
    size_t n = left < chunk ? left : chunk;
    if (NQ_MVR_InputData(h, p, uint32_t(n))) {
      p += n;
      left -= n;
    }
    bool progressed = false;
    while (NQ_MVR_GetOneFrame(h, &frame)) progressed = true;
    sink = sink + TouchAndClearHandOvers(rec.log());
    if (!progressed && left > 0 && chunk > 1) chunk = chunk / 2;
    if ((data[0] & 0x80) && left % 7 == 0) NQ_MVR_ClearBuffer(h);
  }
  NQ_MVR_DestroyHandle(h);
  return 0;
}
