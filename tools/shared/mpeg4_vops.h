// Bare MPEG-4 visual streams cut into frame records: one payload per VOP
// (the headers before a VOP travel with it), each behind a FrameHeader.
#pragma once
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

}  // namespace nqmvr::tools
