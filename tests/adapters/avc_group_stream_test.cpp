// Real streams of video format 0x100 through the exported functions: x264
// fixtures in decoder A's subset, written as a packet-group stream, decoded
// by the packet-group parser, the H.264 adapter and decoder A. With the B
// frames thrown away every anchor picture must equal ffmpeg's decode.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "nqmvr.h"
#include "support/avc_test_stream.h"
#include "support/group_stream_writer.h"
#include "support/md5.h"

namespace nqmvr::test {
namespace {

const std::string kDir = std::string(NQMVR_TEST_DATA_DIR) + "/h264";

Bytes WriteStream(const AvcStream& s) {
  GroupStreamWriter w(NewMediaHeader{.systemFormat = SYSTEM_GROUP, .videoFormat = VIDEO_H264});
  AddAvcGroups(w, s);
  return w.bytes();
}

std::vector<std::string> DecodeThroughHandle(const Bytes& stream, size_t chunk) {
  std::vector<std::string> out;
  MediaHeaderBytes header;
  std::copy(stream.begin(), stream.begin() + header.size(), header.begin());
  NQ_MVR_Handle* h = nullptr;
  EXPECT_EQ(NQ_MVR_CreateHandle(header.data(), 0, 0, &h), 1);
  if (!h) return out;
  EXPECT_EQ(NQ_MVR_SetThrowBFrameNum(h, 2), 0);
  for (size_t at = header.size(); at < stream.size(); at += chunk) {
    const size_t n = std::min(chunk, stream.size() - at);
    EXPECT_EQ(NQ_MVR_InputData(h, stream.data() + at, uint32_t(n)), 1);
    DecodedFrame f{};
    while (NQ_MVR_GetOneFrame(h, &f) == 1) {
      if (f.kind != NQ_MVR_FRAME_VIDEO) continue;
      out.push_back(PictureMd5(f.data, f.format0, f.format1));
    }
  }
  NQ_MVR_DestroyHandle(h);
  return out;
}

TEST(AvcGroupStream, AnchorPicturesBitExactThroughTheHandle) {
  const std::vector<std::string> names = ListAvcFixtures(kDir);
  ASSERT_FALSE(names.empty());
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    AvcStream stream;
    std::vector<AvcReference> reference;
    std::string error;
    ASSERT_TRUE(LoadAvcFixture(kDir, name, &stream, &reference, &error)) << error;
    std::vector<std::string> expected;
    for (const AvcReference& r : reference)
      if (r.type != 'B') expected.push_back(r.md5);
    const Bytes bytes = WriteStream(stream);
    for (size_t chunk : {size_t(997), bytes.size()})
      EXPECT_EQ(DecodeThroughHandle(bytes, chunk), expected) << "chunk " << chunk;
  }
}

}  // namespace
}  // namespace nqmvr::test
