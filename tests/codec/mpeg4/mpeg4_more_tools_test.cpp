// B-VOPs, quarter-sample motion and interlaced texture in streams made by
// ffmpeg's mpeg4 encoder (tests/data/mpeg4/more/make.sh), decoded group by
// group (each anchor with the B-VOPs after it) and compared with ffmpeg's
// own decoding: every picture within 45 dB PSNR in each plane.
#include <gtest/gtest.h>

#include <string>

#include "support/mpeg4_check.h"

namespace nqmvr {
namespace {

TEST(Mpeg4MoreTools, CommittedStreamsMatchReferenceDecoding) {
  test::CheckMpeg4Folder(std::string(NQMVR_TEST_DATA_DIR) + "/mpeg4/more", 45.0, false);
}

// Longer groups, MPEG quantisation with B-VOPs, DQUANT and DBQUANT, made at
// test time with ffmpeg.
TEST(Mpeg4MoreTools, SlowMoreStreamsMadeAtTestTime) {
  std::string dir, why;
  if (!test::MakeLargeMpeg4Set("mpeg4_more_tool_streams", &dir, &why, "mpeg4/more/make.sh"))
    GTEST_SKIP() << why;
  test::CheckMpeg4Folder(dir, 45.0, false);
}

}  // namespace
}  // namespace nqmvr
