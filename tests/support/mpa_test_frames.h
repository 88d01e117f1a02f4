// Hand-built MPEG audio frames for the decoder's tests: MPEG-1 Layer III
// at 44.1 kHz with chosen side information.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "support/bit_writer.h"
#include "support/file_bytes.h"

namespace nqmvr::test {

struct Layer3Granule {
  uint32_t part2_3Length = 0;
  uint32_t bigValues = 0;
  uint32_t globalGain = 150;
  uint32_t tableSelect = 1;  // all three regions
  uint32_t region0Count = 7;
  uint32_t region1Count = 7;
  uint32_t count1Table = 0;
};

// One frame (header included) of `bitrateIndex` (1-14 of MPEG-1 Layer III),
// whose bytes after the side information are `payload` padded with zeros.
std::vector<uint8_t> MakeLayer3MonoFrame(uint32_t bitrateIndex, uint32_t mainDataBegin,
                                         const Layer3Granule& gr0, const Layer3Granule& gr1,
                                         const std::vector<uint8_t>& payload);

// A two-channel frame (mode 0 stereo, 1 joint stereo with `modeExt`) whose
// two granules both use `left` and `right`; main data begin at 0.
std::vector<uint8_t> MakeLayer3StereoFrame(uint32_t bitrateIndex, uint32_t mode, uint32_t modeExt,
                                           const Layer3Granule& left, const Layer3Granule& right,
                                           const std::vector<uint8_t>& payload);

// Main data for a granule whose pairs all decode as (+1, 0) with table 1:
// `pairs` times the code 01 and a plus sign; part2_3_length is 3 * pairs.
void PutUnitPairs(BitWriter* w, int pairs);

#ifdef NQMVR_TEST_DATA_DIR
inline std::vector<uint8_t> ReadMpaFixture(const std::string& name) {
  return ReadWholeFile(std::string(NQMVR_TEST_DATA_DIR) + "/mpa/" + name);
}
#endif

// How far 16-bit little-endian PCM lies from a reference of the same size:
// the largest sample difference and the RMS difference.
struct PcmDifference {
  int maxAbs = 0;
  double rms = 0;
};
PcmDifference ComparePcm(const uint8_t* ours, const uint8_t* ref, size_t bytes);

// Size in bytes of an MPEG-1 Layer III frame at 44.1 kHz without padding.
uint32_t Layer3FrameBytes(uint32_t bitrateIndex);

}  // namespace nqmvr::test
