// nqmvr-decode over a transport stream: the header from its own file, the
// stream in the default pieces (which do not fall on packet boundaries)
// and in pieces of 7 bytes; MP2 audio in PES packets of several frames.
#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "run_tool.h"
#include "support/group_stream_writer.h"
#include "support/mpa_test_frames.h"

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

// The payload bytes of each PES packet on `pid`, PES headers left out.
std::vector<size_t> PesPayloads(const std::string& ts, uint32_t pid) {
  std::vector<size_t> sizes;
  for (size_t pos = 0; pos + 188 <= ts.size(); pos += 188) {
    const auto* p = reinterpret_cast<const uint8_t*>(ts.data() + pos);
    if ((uint32_t(p[1] & 0x1F) << 8 | p[2]) != pid || !(p[3] & 0x10)) continue;
    size_t start = 4 + ((p[3] & 0x20) ? 1u + p[4] : 0u);
    if (p[1] & 0x40) {
      start += 9u + p[start + 8];
      sizes.push_back(0);
    }
    if (!sizes.empty() && start < 188) sizes.back() += 188 - start;
  }
  return sizes;
}

// ffmpeg's muxer with its default PES payload size puts several MP2 frames
// in each audio PES: every frame's samples come out, within the MPEG audio
// tolerance of mpg123, but for those of the last PES (which no later PES
// completes) and the one the decoder holds until the next block.
TEST_F(NqmvrDecodeTs, Mp2InPesPacketsOfSeveralFrames) {
  if (std::system("ffmpeg -version > /dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg not installed";
  if (std::system("mpg123 --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "mpg123 not installed";
  const std::string dir = ScratchDir("nqmvr_decode_ts_mp2_pes");
  const std::string mp2 = dir + "/source.mp2", ts = dir + "/source.ts", reference = dir + "/reference.pcm";
  const std::string make = "ffmpeg -v error -f lavfi -i 'sine=frequency=330:sample_rate=32000:duration=2,volume=0.5' "
                           "-ac 1 -c:a mp2 -b:a 64k -y '" + mp2 + "' && ffmpeg -v error -i '" + mp2 +
                           "' -c copy -f mpegts -y '" + ts + "' && mpg123 --cpu generic --no-gapless -f 32767 "
                           "-e s16 -s '" + mp2 + "' > '" + reference + "' 2> /dev/null";
  ASSERT_EQ(std::system(make.c_str()), 0);
  const std::vector<size_t> pes = PesPayloads(ReadFileBytes(ts), 0x100);
  const size_t frameSize = 288, frameBytes = 2304;  // 64 kbit/s at 32 kHz, mono
  ASSERT_GE(pes.size(), 4u);
  ASSERT_GT(pes[0], 4 * frameSize);
  const MediaHeaderBytes header = MakeMediaHeader(NewMediaHeader{
      .systemFormat = SYSTEM_TRANSPORT, .videoFormat = VIDEO_H264_VARIANT, .audioFormat = AUDIO_MPEG,
      .audioChannels = 1, .audioSampleRate = 32000, .audioBitRate = 64000});
  WriteFileBytes(dir + "/header", std::string(header.begin(), header.end()));
  ToolRun r = RunTool("nqmvr-decode", {"--header", dir + "/header", "-a", dir + "/out.wav", ts});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string wav = ReadFileBytes(dir + "/out.wav");
  ASSERT_GT(wav.size(), 44u);
  const std::string ours = wav.substr(44), ref = ReadFileBytes(reference);
  ASSERT_EQ(ref.size() % frameBytes, 0u);
  ASSERT_EQ(ours.size(), ref.size() - (pes.back() / frameSize + 1) * frameBytes);
  const PcmDifference d = ComparePcm(reinterpret_cast<const uint8_t*>(ours.data()),
                                     reinterpret_cast<const uint8_t*>(ref.data()), ours.size());
  EXPECT_LE(d.maxAbs, 2);
  EXPECT_LT(d.rms, 0.5);
}

}  // namespace
}  // namespace nqmvr::test
