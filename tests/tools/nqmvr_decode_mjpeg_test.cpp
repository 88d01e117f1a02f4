// nqmvr-decode end to end on a motion-JPEG packet-group stream (video
// format 4): the pictures it writes are bit-exact with libjpeg's decode of
// the same JPEG frames, fed whole or in small pieces.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "run_tool.h"
#include "support/group_stream_writer.h"
#include "support/md5.h"

namespace nqmvr::test {
namespace {

std::string Data(const std::string& name) { return std::string(NQMVR_TEST_DATA_DIR) + "/jpeg/" + name; }

std::string FrameFile(int k) {
  return "decoded/ffmpeg_mjpeg_frame" + std::to_string(k) + "_352x288.jpg";
}

std::map<std::string, std::string> ReferenceMd5s() {
  std::istringstream in(ReadFileBytes(Data("reference.md5")));
  std::map<std::string, std::string> refs;
  std::string md5, name;
  while (in >> md5 >> name) refs[name] = md5;
  return refs;
}

// The frames of a YUV4MPEG2 file of w x h 4:2:0, each turned back into the
// library's plane order (Y, Cr, Cb) for comparison with the reference.
std::vector<std::string> Y4mFramesAsYCrCb(const std::string& y4m, size_t w, size_t h) {
  std::vector<std::string> frames;
  size_t pos = y4m.find('\n');
  const size_t s = w * h, c = s / 4;
  while (pos != std::string::npos && y4m.compare(pos + 1, 6, "FRAME\n") == 0) {
    pos += 7;
    if (pos + s + 2 * c > y4m.size()) break;
    frames.push_back(y4m.substr(pos, s) + y4m.substr(pos + s + c, c) + y4m.substr(pos + s, c));
    pos += s + 2 * c - 1;
  }
  return frames;
}

using NqmvrDecodeMjpeg = ToolTest;

TEST_F(NqmvrDecodeMjpeg, PicturesMatchTheReferenceDecoder) {
  const std::string dir = ScratchDir("e2e_mjpeg");
  GroupStreamWriter w(NewMediaHeader{.systemFormat = SYSTEM_GROUP, .videoFormat = VIDEO_MJPEG});
  // The first group is an anchor group ahead of any key group: dropped.
  for (int k = 1; k <= 4; ++k) {
    std::string jpeg = ReadFileBytes(Data(FrameFile(k)));
    w.AddVideoGroup({.frameNumber = uint32_t(k), .timeStamp = uint32_t(64 * k),
                     .pictureSize = PictureSize(352, 288), .frameRate = 25, .keyGroup = k == 2},
                    VideoBlock(FRAME_TYPE_I, Bytes(jpeg.begin(), jpeg.end()), 0));
  }
  WriteFileBytes(dir + "/mjpeg.nqm", std::string(w.bytes().begin(), w.bytes().end()));
  const auto refs = ReferenceMd5s();

  for (const char* chunk : {"65536", "777"}) {
    SCOPED_TRACE(chunk);
    ToolRun r = RunTool("nqmvr-decode",
                        {"--chunk", chunk, "-o", dir + "/out.y4m", dir + "/mjpeg.nqm"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("3 pictures"), std::string::npos) << r.err;
    std::vector<std::string> frames = Y4mFramesAsYCrCb(ReadFileBytes(dir + "/out.y4m"), 352, 288);
    ASSERT_EQ(frames.size(), 3u);
    for (int k = 2; k <= 4; ++k)
      EXPECT_EQ(Md5Hex(frames[k - 2].data(), frames[k - 2].size()), refs.at(FrameFile(k))) << k;
  }

  // Checksums on standard output stay clean of the decoder's own lines:
  // they reach standard error with -v only.
  for (bool verbose : {false, true}) {
    SCOPED_TRACE(verbose);
    std::vector<std::string> args = {"--framemd5", "-", dir + "/mjpeg.nqm"};
    if (verbose) args.insert(args.begin(), "-v");
    ToolRun r = RunTool("nqmvr-decode", args);
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> lines;
    for (size_t pos = 0, end; (end = r.out.find('\n', pos)) != std::string::npos; pos = end + 1)
      lines.push_back(r.out.substr(pos, end - pos));
    ASSERT_EQ(lines.size(), 3u) << r.out;
    for (const auto& line : lines) EXPECT_EQ(line.rfind("V ", 0), 0u) << line;
    EXPECT_EQ(r.err.find("width = 352 height = 288\n"), verbose ? 0 : std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace nqmvr::test
