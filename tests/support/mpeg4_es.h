// Helpers for MPEG-4 visual tests: the tools' VOP splitter under the tests'
// names, a whole stream through the decoder, and the picture comparison
// used as the oracle.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "shared/mpeg4_vops.h"
#include "support/mpa_test_frames.h"

namespace nqmvr {
struct Mpeg4Context;
}

namespace nqmvr::test {

using Bytes = std::vector<uint8_t>;

using tools::Mpeg4Record;
using tools::Mpeg4VopType;
using tools::SplitMpeg4Vops;

// PSNR in dB of one plane (99 when equal).
double PlanePsnr(const uint8_t* a, const uint8_t* b, size_t n);

// Whole file, empty when missing.
inline Bytes ReadFileBytes(const std::string& path) { return ReadWholeFile(path); }

// A bare stream decoded through the group call, each anchor with the B-VOPs
// after it, one picture per VOP in display order (planes Y, Cr, Cb) with 1
// where the group call decoded its whole group, else its answer. `afterCreate` runs right
// after the decoder's creation, so a test can hand the context a routine
// table of its own.
struct Mpeg4Decoded {
  std::vector<Bytes> pictures;
  std::vector<int32_t> results;
};
Mpeg4Decoded DecodeMpeg4Stream(const Bytes& stream, uint32_t width, uint32_t height,
                               void (*afterCreate)(Mpeg4Context*) = nullptr);

}  // namespace nqmvr::test
