// nqmvr-decode end to end on packet-group streams of video format 0x100
// (x264 fixtures in decoder A's subset): with the B frames thrown away,
// every anchor picture is bit-exact with ffmpeg's decode, for any piece size.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "run_tool.h"
#include "support/avc_test_stream.h"

namespace nqmvr::test {
namespace {

using NqmvrDecodeAvc = ToolTest;

const std::string kData = NQMVR_TEST_DATA_DIR;

TEST_F(NqmvrDecodeAvc, AnchorPicturesMatchTheReferenceDecoder) {
  const std::string dir = ScratchDir("e2e_avc");
  const std::vector<std::string> names = ListAvcFixtures(kData + "/h264");
  ASSERT_FALSE(names.empty());
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    AvcStream stream;
    std::vector<AvcReference> reference;
    std::string error;
    ASSERT_TRUE(LoadAvcFixture(kData + "/h264", name, &stream, &reference, &error)) << error;
    GroupStreamWriter w(NewMediaHeader{.systemFormat = SYSTEM_GROUP, .videoFormat = VIDEO_H264});
    AddAvcGroups(w, stream);
    const std::string file = dir + "/" + name + ".nqm";
    WriteFileBytes(file, std::string(w.bytes().begin(), w.bytes().end()));
    std::string expected;
    for (const AvcReference& r : reference)
      if (r.type != 'B') expected += r.md5 + "\n";
    for (const char* chunk : {"65536", "7"}) {
      SCOPED_TRACE(chunk);
      ToolRun r = RunTool("nqmvr-decode",
                          {"--framemd5", "-", "--chunk", chunk, "--throw-b", "2", file});
      ASSERT_EQ(r.status, 0) << r.err;
      std::istringstream lines(r.out);
      std::string kind, number, size, md5, pictures;
      while (lines >> kind >> number >> size >> md5) {
        EXPECT_EQ(size, std::to_string(stream.width) + "x" + std::to_string(stream.height));
        if (kind == "V") pictures += md5 + "\n";
      }
      EXPECT_EQ(pictures, expected);
    }
  }
}

}  // namespace
}  // namespace nqmvr::test
