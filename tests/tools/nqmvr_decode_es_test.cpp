// nqmvr-decode on bare H.264 with --header: the x264 fixtures' slices in
// syntax "90" written as an elementary stream give ffmpeg's pictures of the
// original for every piece size, 1 included.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "run_tool.h"
#include "support/group_stream_writer.h"
#include "support/variant_es_stream.h"

namespace nqmvr::test {
namespace {

using NqmvrDecodeEs = ToolTest;

const std::string kData = NQMVR_TEST_DATA_DIR;

TEST_F(NqmvrDecodeEs, BareH264WithAHeaderFile) {
  const std::string dir = ScratchDir("e2e_h264_es");
  for (const char* name : {"qcif_b2_qp20", "cif_b1_qp36"}) {
    SCOPED_TRACE(name);
    VariantStream stream;
    std::vector<std::string> reference;
    std::string error;
    ASSERT_TRUE(LoadVariantFixture(kData + "/h264v", name, &stream, &reference, &error)) << error;
    const Bytes es = WriteVariantEs(stream, {.delimiters = true});
    const std::string file = dir + "/" + name + ".264";
    WriteFileBytes(file, std::string(es.begin(), es.end()));
    std::ostringstream want;
    int32_t n = 0;
    for (const std::string& md5 : ExpectedEsPictures(stream, reference))
      want << "V " << ++n << " " << stream.width << "x" << stream.height << " " << md5 << "\n";
    for (uint16_t format : {uint16_t(VIDEO_H264_VARIANT), uint16_t(VIDEO_H264)}) {
      const MediaHeaderBytes header =
          MakeMediaHeader(NewMediaHeader{.systemFormat = SYSTEM_ELEMENTARY, .videoFormat = format});
      const std::string headerFile = dir + "/header" + std::to_string(format) + ".bin";
      WriteFileBytes(headerFile, std::string(header.begin(), header.end()));
      for (const char* chunk : {"1", "1000", "65536"}) {
        SCOPED_TRACE(testing::Message() << "format " << format << " chunk " << chunk);
        ToolRun r = RunTool("nqmvr-decode", {"--header", headerFile, "--framemd5", "-", "--chunk", chunk, file});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, want.str());
      }
    }
  }
}

}  // namespace
}  // namespace nqmvr::test
