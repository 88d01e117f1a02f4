// Motion JPEG end to end: ffmpeg's frames in a packet-group stream of video
// format 4, fed to a handle in pieces, pictures taken through the exports
// and compared with libjpeg's reference planes.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "nqmvr.h"
#include "support/diagnostics_capture.h"
#include "support/group_stream_writer.h"
#include "support/md5.h"

namespace nqmvr::test {
namespace {

Bytes ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  EXPECT_TRUE(f.good()) << path;
  return Bytes(std::istreambuf_iterator<char>(f), {});
}

std::map<std::string, std::string> ReferenceMd5s() {
  Bytes b = ReadFile(std::string(NQMVR_TEST_DATA_DIR) + "/jpeg/reference.md5");
  std::istringstream in(std::string(b.begin(), b.end()));
  std::map<std::string, std::string> refs;
  std::string md5, name;
  while (in >> md5 >> name) refs[name] = md5;
  return refs;
}

std::string FrameFile(int k) {
  return "decoded/ffmpeg_mjpeg_frame" + std::to_string(k) + "_352x288.jpg";
}

TEST(MjpegStream, GroupStreamDecodesBitExactThroughTheHandle) {
  auto refs = ReferenceMd5s();
  const MediaHeaderBytes header =
      MakeMediaHeader(NewMediaHeader{.systemFormat = SYSTEM_GROUP, .videoFormat = VIDEO_MJPEG});
  GroupStreamWriter w;
  // Frame 1 comes in an anchor group before any key group and is dropped;
  // frame 2 is the first key group.
  for (int k = 1; k <= 4; ++k) {
    w.AddVideoGroup({.frameNumber = uint32_t(k), .timeStamp = uint32_t(64 * k),
                     .pictureSize = PictureSize(352, 288), .frameRate = 25,
                     .packedDateTime = PackDateTime(2026, 12, 27, 15, 12, 30),
                     .keyGroup = k == 2},
                    VideoBlock(FRAME_TYPE_I, ReadFile(std::string(NQMVR_TEST_DATA_DIR) + "/jpeg/" +
                                                      FrameFile(k)),
                               0));
  }
  NQ_MVR_Handle* h = nullptr;
  ASSERT_EQ(NQ_MVR_CreateHandle(header.data(), 0, 0, &h), 1);
  std::vector<std::pair<int32_t, std::string>> pictures;
  DiagnosticsCapture capture;  // the decoder's own lines
  for (const Bytes& piece : SplitRandom(w.bytes(), 11, 3000)) {
    ASSERT_EQ(NQ_MVR_InputData(h, piece.data(), uint32_t(piece.size())), 1);
    DecodedFrame f{};
    while (NQ_MVR_GetOneFrame(h, &f) == 1) {
      ASSERT_EQ(f.kind, uint32_t(NQ_MVR_FRAME_VIDEO));
      EXPECT_EQ(f.format0, 352u);
      EXPECT_EQ(f.format1, 288u);
      EXPECT_EQ(f.format2, 25u);
      EXPECT_EQ(f.year, 2026);
      EXPECT_EQ(f.minute, 12);
      ASSERT_EQ(f.dataLength, 352u * 288 * 3 / 2);
      pictures.emplace_back(f.frameNumber, Md5Hex(f.data, f.dataLength));
    }
  }
  std::string printed = capture.Text();
  NQ_MVR_DestroyHandle(h);
  EXPECT_EQ(printed, std::string("width = 352 height = 288\n") + "width = 352 height = 288\n" +
                         "width = 352 height = 288\n");
  ASSERT_EQ(pictures.size(), 3u);
  for (int k = 2; k <= 4; ++k) {
    EXPECT_EQ(pictures[k - 2].first, k);
    EXPECT_EQ(pictures[k - 2].second, refs.at(FrameFile(k))) << k;
  }
}

}  // namespace
}  // namespace nqmvr::test
