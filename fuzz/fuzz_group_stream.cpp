// Arbitrary bytes into a packet-group handle with recording adapters: the
// first byte picks the header form and options, the second the piece size,
// the rest is the stream. The recorders copy every hand-over's data out of
// the parser's buffer, so a length past what is buffered shows at once.
#include <cstddef>
#include <cstdint>

#include "nqmvr.h"
#include "support/group_stream_writer.h"
#include "support/recording_adapters.h"

using namespace nqmvr;
using namespace nqmvr::test;

namespace {

MediaHeaderBytes HeaderFor(uint8_t pick) {
  static const uint32_t kVersions[] = {0, 0x20020302, 0x20040309, 0};
  static const uint32_t kAudio[] = {AUDIO_G711_ALAW, AUDIO_G711_ULAW, AUDIO_G7221, AUDIO_MPEG};
  if (pick & 0x80) {
    return MakeMediaHeader(NewMediaHeader{.videoFormat = uint16_t((pick & 1) ? VIDEO_H264 : VIDEO_MPEG4),
                                          .audioFormat = uint16_t(kAudio[(pick >> 1) & 3])});
  }
  return MakeMediaHeader(OldMediaHeader{.magic = (pick & 1) ? MAGIC_4NQM : MAGIC_4NQH,
                                        .version = kVersions[(pick >> 1) & 3],
                                        .videoStandard = uint16_t((pick & 8) ? VIDEO_STANDARD_NTSC : VIDEO_STANDARD_PAL),
                                        .sizeCode = 0x1001u + ((pick >> 4) & 7),
                                        .audioFormat = kAudio[(pick >> 3) & 3]});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  RecordingComponents rec;
  MediaHeaderBytes header = HeaderFor(data[0]);
  NQ_MVR_Handle* h = nullptr;
  if (!NQ_MVR_CreateHandle(header.data(), 0, (data[0] & 0x40) ? 2048 : 1 << 16, &h)) return 0;
  static const uint8_t key[16] = {0x2b, 0x7e, 0x15, 0x16, 0x28, 0xae, 0xd2, 0xa6,
                                  0xab, 0xf7, 0x15, 0x88, 0x09, 0xcf, 0x4f, 0x3c};
  if (data[1] & 1) NQ_MVR_SetSecretKey(h, 1, key, 128);
  size_t chunk = size_t(data[1] >> 1) * 23 + 1;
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
    // feed it in smaller bites.
    if (!progressed && left > 0 && chunk > 1) chunk = chunk / 2;
  }
  NQ_MVR_ClearBuffer(h);
  NQ_MVR_DestroyHandle(h);
  return 0;
}
