// Bare MPEG-4 visual streams cut into frame records: one payload per VOP
// (the headers before a VOP travel with it), each behind a FrameHeader.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace nqmvr::tools {

// One payload per VOP start code; bytes before the first VOP go with it,
// and headers (VOS, VO, VOL, GOV) between two VOPs with the later one.
std::vector<std::vector<uint8_t>> SplitMpeg4Vops(const std::vector<uint8_t>& stream);
// A 20-byte FrameHeader (I or P frame type by the VOP's coding type) and
// the payload.
std::vector<uint8_t> Mpeg4Record(const std::vector<uint8_t>& payload);
// The VOP coding type (0 I, 1 P, 2 B, 3 S) of a payload, -1 without a VOP.
int32_t Mpeg4VopType(const std::vector<uint8_t>& payload);

// One group for the decoder's group call: the records of an anchor and of
// the B-VOPs that follow it in the stream (at most two), back to back, the
// group mode by their count (key or anchor alone, 1 or 2 B-VOPs), and the
// number of VOPs in it. The group's pictures come out in display order.
struct Mpeg4Group {
  std::vector<uint8_t> records;
  uint32_t mode;
  size_t vops;
};
std::vector<Mpeg4Group> GroupMpeg4Vops(const std::vector<std::vector<uint8_t>>& vops);

}  // namespace nqmvr::tools
