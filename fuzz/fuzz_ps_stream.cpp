// Arbitrary bytes into a program-stream handle with recording adapters: the
// first byte picks the video and audio formats and the buffer size, the
// second the piece size, the rest is the stream. The recorders copy every
// hand-over's data out of the parser's buffer, so a length past what is
// collected shows at once.
#include <cstddef>
#include <cstdint>

#include "nqmvr.h"
#include "support/group_stream_writer.h"
#include "support/recording_adapters.h"

using namespace nqmvr;
using namespace nqmvr::test;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  static const uint16_t kVideo[] = {VIDEO_H264_VARIANT, VIDEO_H264, VIDEO_MPEG4, 0};
  static const uint16_t kAudio[] = {AUDIO_G711_ALAW, AUDIO_G711_ULAW, AUDIO_MPEG, 0};
  const uint8_t pick = data[0];
  RecordingComponents rec;
  const MediaHeaderBytes header = MakeMediaHeader(NewMediaHeader{.systemFormat = SYSTEM_PROGRAM,
                                                                 .videoFormat = kVideo[pick & 3],
                                                                 .audioFormat = kAudio[(pick >> 2) & 3],
                                                                 .audioChannels = uint8_t((pick >> 4) & 3),
                                                                 .audioSampleRate = 48000,
                                                                 .audioBitRate = 64000});
  NQ_MVR_Handle* h = nullptr;
  // Small buffers reach the paths where a unit or a frame does not fit.
  if (!NQ_MVR_CreateHandle(header.data(), 0, (pick & 0x40) ? 3000 : 1 << 17, &h)) return 0;
  if (pick & 0x80) NQ_MVR_SetSkipVideo(h, 1);
  size_t chunk = size_t(data[1]) * 29 + 1;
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
    // A full buffer that takes frames out and still refuses the piece:
    // feed it in smaller bites, then clear it.
    if (!progressed && left > 0) {
      if (chunk > 1) chunk = chunk / 2;
      else NQ_MVR_ClearBuffer(h);
    }
  }
  NQ_MVR_ClearBuffer(h);
  NQ_MVR_DestroyHandle(h);
  return 0;
}
