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

uint16_t FrameTypeOf(char t) {
  return t == 'I' ? FRAME_TYPE_I : (t == 'P' ? FRAME_TYPE_P : FRAME_TYPE_B);
}

// The groups with their frame numbers (the display number of the group's
// first picture, at 25 frames per second).
Bytes WriteStream(const AvcStream& s) {
  GroupStreamWriter w(NewMediaHeader{.systemFormat = SYSTEM_GROUP, .videoFormat = VIDEO_H264});
  uint32_t frame = 0;
  size_t at = 0;
  while (at < s.pictures.size()) {
    const AvcPicture& anchor = s.pictures[at];
    std::vector<Block> bs;
    size_t j = at + 1;
    for (; j < s.pictures.size() && s.pictures[j].type == 'B'; ++j)
      bs.push_back(VideoBlock(FRAME_TYPE_B, s.pictures[j].payload));
    w.AddVideoGroup({.frameNumber = frame, .timeStamp = frame * 64 / 25,
                     .pictureSize = PictureSize(s.width, s.height), .frameRate = 25,
                     .keyGroup = anchor.type == 'I'},
                    VideoBlock(FrameTypeOf(anchor.type), anchor.payload), bs);
    frame += uint32_t(bs.size() + 1);
    at = j;
  }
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
