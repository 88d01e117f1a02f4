// A sequence of RTP packets into an RTP handle with recording adapters. The
// first byte picks the video and audio formats, the buffer size and whether
// the handle is cleared now and then; the rest is packets, each behind a
// 16-bit big-endian length (RFC 4571), one per InputData call. The
// recorders copy every hand-over's data out of the parser's buffers, so a
// length past what was composed shows at once.
#include <cstddef>
#include <cstdint>

#include "common/bytes.h"
#include "nqmvr.h"
#include "support/group_stream_writer.h"
#include "support/recording_adapters.h"

using namespace nqmvr;
using namespace nqmvr::test;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const uint16_t kVideo[] = {VIDEO_H264_VARIANT, VIDEO_H264, VIDEO_MPEG4, 0};
  static const uint16_t kAudio[] = {AUDIO_G711_ULAW, AUDIO_G711_ALAW, AUDIO_MPEG, 0};
  const uint8_t pick = data[0];
  RecordingComponents rec;
  MediaHeaderBytes header = MakeMediaHeader(NewMediaHeader{
      .systemFormat = SYSTEM_RTP, .videoFormat = kVideo[pick & 3], .audioFormat = kAudio[(pick >> 2) & 3]});
  NQ_MVR_Handle* h = nullptr;
  // Two queue nodes (and small frame buffers), or the default megabyte.
  if (!NQ_MVR_CreateHandle(header.data(), 0, (pick & 0x10) ? 16384 : 0, &h)) return 0;
  const bool clears = pick & 0x20;
  DecodedFrame frame;
  volatile uint32_t sink = 0;
  size_t pos = 1, packets = 0;
  while (size - pos >= 2) {
    const size_t n = load_be16(data + pos);
    pos += 2;
    if (n > size - pos) break;
    if (n > 0) NQ_MVR_InputData(h, data + pos, uint32_t(n));
    pos += n;
    while (NQ_MVR_GetOneFrame(h, &frame)) {
    }
    sink = sink + TouchAndClearHandOvers(rec.log());
    if (clears && ++packets % 7 == 0) NQ_MVR_ClearBuffer(h);
  }
  NQ_MVR_DestroyHandle(h);
  return 0;
}
