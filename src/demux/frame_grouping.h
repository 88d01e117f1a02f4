// What the parsers share in grouping video frames. The grouping rule of the
// TS and RTP parsers: a P frame followed by B frames in decoding order waits
// for the first of them and goes on with it; a P frame that waits in vain
// goes on alone before the next anchor. Audio blocks never touch the group.
// The group code of a group, for these and the program-stream parser; the
// description of an audio block, for the TS and RTP parsers.
#pragma once
#include <algorithm>
#include <cstdint>

#include "common/bytes.h"
#include "common/frame_records.h"
#include "common/media_header.h"
#include "demux/video_header_readers.h"

namespace nqmvr {

// What one complete video frame does to the group.
struct GroupingStep {
  bool releaseHeld = false;  // the held P frame goes on alone first
  bool take = false;         // the frame joins the group
  bool hold = false;         // the group waits for a B frame
  bool handOver = false;     // the group goes to the adapter
};

// `pHeld`: a P frame waits for its B frame; `bFramesFollow`: the stream's
// P frames are followed by B frames.
inline GroupingStep NextGroupingStep(int32_t kind, bool pHeld, bool bFramesFollow) {
  switch (kind) {
    case FRAME_KIND_P:
      return {pHeld, true, bFramesFollow, !bFramesFollow};
    case FRAME_KIND_I:
      return {pHeld, true, false, true};
    case FRAME_KIND_B:
      // A B frame without a held anchor is dropped.
      return {false, pHeld, false, pHeld};
    default:
      return {};
  }
}

// The group code and block count of a video group: a key frame, or an
// anchor with the `bFrames` B frames behind it (an anchor alone for 0). No
// more than two B frames are announced, the most the decoders take.
inline void SetGroupCode(VideoFrameInfo& v, bool key, uint32_t bFrames) {
  if (key) {
    v.groupMode = GROUP_MODE_KEY;
    v.blockCount = 1;
    return;
  }
  const uint32_t announced = std::min<uint32_t>(bFrames, 2);
  v.groupMode = GROUP_MODE_ANCHOR + announced;
  v.blockCount = 1 + announced;
}

// Describes one audio block of `blockLength` bytes in the audio format of the
// media-file header: one channel of 16-bit PCM, MPEG audio at 32 kHz and 32
// kbit/s, G.711 at 8 kHz and the header's bit rate. The time stamp is the
// caller's. False, with the description left as it was, for other formats.
inline bool DescribeAudioBlock(AudioFrameInfo& a, const uint8_t* header, uint32_t blockLength) {
  const uint32_t format = load_le16(header + HEADER_AUDIO_FORMAT);
  switch (format) {
    case AUDIO_MPEG:
      a.sampleRate = 32000;
      a.bitRate = 32000;
      break;
    case AUDIO_G711_ULAW:
    case AUDIO_G711_ALAW:
      a.lawFlag = format - AUDIO_G711_ULAW;
      a.sampleRate = 8000;
      a.bitRate = load_le32(header + HEADER_AUDIO_BIT_RATE);
      break;
    default:
      return false;
  }
  a.channels = 1;
  a.bitsPerSample = 16;
  a.blockLength = blockLength;
  a.blockCount = 1;
  return true;
}

}  // namespace nqmvr
