// Helpers for MPEG-4 visual tests: a bare stream cut into one payload per
// VOP (the headers before a VOP travel with it), frame records around the
// payloads, and the picture comparison used as the oracle.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace nqmvr::test {

using Bytes = std::vector<uint8_t>;

// One payload per VOP start code; bytes before the first VOP go with it.
std::vector<Bytes> SplitMpeg4Vops(const Bytes& stream);
// A 20-byte FrameHeader (I or P frame type by the VOP's coding type) and
// the payload.
Bytes Mpeg4Record(const Bytes& payload);
// The VOP coding type (0 I, 1 P, 2 B, 3 S) of a payload, -1 without a VOP.
int32_t Mpeg4VopType(const Bytes& payload);

// PSNR in dB of one plane (99 when equal).
double PlanePsnr(const uint8_t* a, const uint8_t* b, size_t n);

// Whole file, empty when missing.
Bytes ReadFileBytes(const std::string& path);

// A bare stream decoded VOP by VOP through the group call, one picture per
// VOP (planes Y, Cr, Cb) with the call's answer. `afterCreate` runs right
// after the decoder's creation (which fills the routine slots), so a test
// can put other routines in them.
struct Mpeg4Decoded {
  std::vector<Bytes> pictures;
  std::vector<int32_t> results;
};
Mpeg4Decoded DecodeMpeg4Stream(const Bytes& stream, uint32_t width, uint32_t height,
                               void (*afterCreate)() = nullptr);

}  // namespace nqmvr::test
