// nqmvr-decode over a transport stream: the header from its own file, the
// stream in the default pieces (which do not fall on packet boundaries)
// and in pieces of 7 bytes.
#include <sstream>
#include <string>
#include <vector>

#include "run_tool.h"
#include "support/group_stream_writer.h"

namespace nqmvr::test {
namespace {

class NqmvrDecodeTs : public ToolTest {};

TEST_F(NqmvrDecodeTs, PicturesMatchTheReferenceAtAnyPieceSize) {
  const std::string data = NQMVR_TEST_DATA_DIR;
  const std::string dir = ScratchDir("nqmvr_decode_ts");
  const MediaHeaderBytes header = MakeMediaHeader(NewMediaHeader{
      .systemFormat = SYSTEM_TRANSPORT, .videoFormat = VIDEO_H264_VARIANT, .audioFormat = AUDIO_MPEG,
      .audioChannels = 1, .audioSampleRate = 32000, .audioBitRate = 64000});
  WriteFileBytes(dir + "/header", std::string(header.begin(), header.end()));
  std::vector<std::string> md5s;
  {
    std::istringstream in(ReadFileBytes(data + "/h264v/qcif_b0_qp26.md5"));
    for (std::string l; std::getline(in, l);) md5s.push_back(l);
  }
  std::string first;
  for (const char* chunk : {"65536", "7"}) {
    ToolRun r = RunTool("nqmvr-decode", {"--header", dir + "/header", "--chunk", chunk, "--framemd5",
                                         dir + "/out.md5", data + "/ts/h264_mp2.ts"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string lines = ReadFileBytes(dir + "/out.md5");
    std::istringstream in(lines);
    size_t pictures = 0, blocks = 0;
    for (std::string kind, number, size, md5; in >> kind >> number >> size >> md5;) {
      if (kind == "V") {
        ASSERT_LT(pictures, md5s.size());
        EXPECT_EQ(md5, md5s[pictures]) << "picture " << pictures;
        EXPECT_EQ(size, "176x144");
        ++pictures;
      } else {
        ++blocks;
      }
    }
    EXPECT_EQ(pictures, md5s.size() - 1);  // the last picture stays collected
    EXPECT_GT(blocks, 10u);
    if (first.empty()) first = lines;
    EXPECT_EQ(lines, first) << "pieces of " << chunk;
  }
}

}  // namespace
}  // namespace nqmvr::test
