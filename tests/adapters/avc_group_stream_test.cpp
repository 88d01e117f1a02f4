// Real streams of video format 0x100 through the exported functions: x264
// fixtures in decoder A's subset, written as a packet-group stream, decoded
// by the packet-group parser, the H.264 adapter and decoder A. Every picture
// (B pictures deblocked, as the adapter asks) must equal ffmpeg's decode, and
// so must every anchor picture with the B frames thrown away.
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

std::vector<std::string> DecodeThroughHandle(const Bytes& stream, size_t chunk, int throwB) {
  std::vector<std::string> out;
  MediaHeaderBytes header;
  std::copy(stream.begin(), stream.begin() + header.size(), header.begin());
  NQ_MVR_Handle* h = nullptr;
  EXPECT_EQ(NQ_MVR_CreateHandle(header.data(), 0, 0, &h), 1);
  if (!h) return out;
  EXPECT_EQ(NQ_MVR_SetThrowBFrameNum(h, throwB), 0);
  for (size_t at = header.size(); at < stream.size(); at += chunk) {
    const size_t n = std::min(chunk, stream.size() - at);
    EXPECT_EQ(NQ_MVR_InputData(h, stream.data() + at, uint32_t(n)), 1);
    DecodedFrame f{};
    while (NQ_MVR_GetOneFrame(h, &f) == 1) {
      if (f.kind != NQ_MVR_FRAME_VIDEO) continue;
      const size_t s = size_t(f.format0) * f.format1;
      Md5 md5;
      md5.Update(f.data, s);                  // Y
      md5.Update(f.data + s + s / 4, s / 4);  // Cb
      md5.Update(f.data + s, s / 4);          // Cr
      out.push_back(md5.HexDigest());
    }
  }
  NQ_MVR_DestroyHandle(h);
  return out;
}

TEST(AvcGroupStream, PicturesBitExactThroughTheHandle) {
  const std::vector<std::string> names = ListAvcFixtures(kDir);
  ASSERT_FALSE(names.empty());
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    AvcStream stream;
    std::vector<AvcReference> reference;
    std::string error;
    ASSERT_TRUE(LoadAvcFixture(kDir, name, &stream, &reference, &error)) << error;
    std::vector<std::string> all, anchors;
    for (const AvcReference& r : reference) {
      all.push_back(r.md5);
      if (r.type != 'B') anchors.push_back(r.md5);
    }
    const Bytes bytes = WriteStream(stream);
    for (size_t chunk : {size_t(997), bytes.size()}) {
      EXPECT_EQ(DecodeThroughHandle(bytes, chunk, 0), all) << "chunk " << chunk;
      EXPECT_EQ(DecodeThroughHandle(bytes, chunk, 2), anchors) << "chunk " << chunk;
    }
  }
}

}  // namespace
}  // namespace nqmvr::test
