// One record of a video group as the tools and the test streams write it: a
// FrameHeader and then the payload.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "common/frame_records.h"

namespace nqmvr::tools {

// Appends h as it stands (its payloadLength may be made to differ from n)
// and the n payload bytes.
inline void AppendFrameRecord(std::vector<uint8_t>& out, const FrameHeader& h, const uint8_t* payload, size_t n) {
  const size_t at = out.size();
  out.resize(at + FrameHeader::kSize + n);
  h.Write(out.data() + at);
  if (n) std::memcpy(out.data() + at + FrameHeader::kSize, payload, n);
}

}  // namespace nqmvr::tools
