// What the parsers share in grouping video frames. The grouping rule of the
// TS and RTP parsers: a P frame followed by B frames in decoding order waits
// for the first of them and goes on with it; a P frame that waits in vain
// goes on alone before the next anchor. Audio blocks never touch the group.
// The group code of a group, for these and the program-stream parser.
#pragma once
#include <algorithm>
#include <cstdint>

#include "common/frame_records.h"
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

}  // namespace nqmvr
