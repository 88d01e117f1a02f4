// Streams made by ffmpeg's mpeg4 encoder, decoded VOP by VOP through the
// group call and compared with ffmpeg's own decoding (tests/data/mpeg4/
// make.sh): every picture within 45 dB PSNR in each plane. The inverse
// DCTs differ, so equality is not expected here (the exact-mode test swaps
// in ffmpeg's transform); a wrong level or vector costs far more than that.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/mpeg4_check.h"

namespace nqmvr {
namespace {

// Plain, four vectors with AC prediction, MPEG quantisation, video packets
// with DQUANT.
TEST(Mpeg4Conformance, CommittedStreamsMatchReferenceDecoding) {
  test::CheckMpeg4Folder(std::string(NQMVR_TEST_DATA_DIR) + "/mpeg4", 45.0, false);
}

// Longer GOPs, custom matrices, f_code 2 to 4, a cropped size and 720p,
// made at test time with ffmpeg.
TEST(Mpeg4Conformance, SlowMoreStreamsMadeAtTestTime) {
  std::string dir, why;
  if (!test::MakeLargeMpeg4Set("mpeg4_more_streams", &dir, &why)) GTEST_SKIP() << why;
  test::CheckMpeg4Folder(dir, 45.0, false);
}

}  // namespace
}  // namespace nqmvr
