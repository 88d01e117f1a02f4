// G.722.1 through the command-line tools: nqmvr-codec on the bare reference
// vectors, and nqmvr-decode on packet-group streams made of their frames.
// Both write exactly the standard decoder's samples.
#include <gtest/gtest.h>

#include <string>

#include "common/bytes.h"
#include "run_tool.h"
#include "support/group_stream_writer.h"

namespace nqmvr::test {
namespace {

using NqmvrG7221 = ToolTest;

std::string Vector(const std::string& name) {
  return std::string(NQMVR_TEST_DATA_DIR) + "/g7221/" + name;
}

TEST_F(NqmvrG7221, CodecCommandWritesTheReferenceSamples) {
  struct Case {
    const char* rate;
    const char* name;
  } cases[] = {{"16000", "square-16000"}, {"24000", "sweep-24000"}, {"32000", "noise-32000"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = ScratchDir(std::string("codec_") + c.name);
    ToolRun r = RunTool("nqmvr-codec", {"g7221", c.rate, Vector(std::string(c.name) + ".g7221"), dir + "/out.pcm"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string expected = ReadFileBytes(Vector(std::string(c.name) + ".pcm"));
    ASSERT_FALSE(expected.empty());
    EXPECT_TRUE(ReadFileBytes(dir + "/out.pcm") == expected);
  }
  ToolRun bad = RunTool("nqmvr-codec", {"g7221", "48000", Vector("square-16000.g7221"), "/dev/null"});
  EXPECT_NE(bad.status, 0);
  EXPECT_NE(bad.err.find("unsupported bit rate"), std::string::npos) << bad.err;
}

// Each 16000 bit/s vector as 80-byte blocks, six to an audio group, behind a
// header that names a G.722.1 format and no video.
TEST_F(NqmvrG7221, DecodeWritesTheReferenceSamples) {
  struct Case {
    const char* name;
    uint16_t audioFormat;
  } cases[] = {{"speech-16000", AUDIO_G7221}, {"silence-16000", AUDIO_G7221_1},
               {"square-16000", AUDIO_G7221_3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = ScratchDir(std::string("decode_") + c.name);
    std::string g7221 = ReadFileBytes(Vector(std::string(c.name) + ".g7221"));
    ASSERT_FALSE(g7221.empty());
    GroupStreamWriter w(NewMediaHeader{.videoFormat = 0, .audioFormat = c.audioFormat});
    uint32_t timeStamp = 0;
    for (size_t pos = 0; pos < g7221.size(); timeStamp += 15) {
      std::vector<Block> blocks;
      for (; blocks.size() < 6 && pos + 80 <= g7221.size(); pos += 80)
        blocks.push_back(AudioBlock(Bytes(g7221.begin() + pos, g7221.begin() + pos + 80)));
      w.AddAudioGroup({.timeStamp = timeStamp}, blocks);
    }
    WriteFileBytes(dir + "/in.nqm", std::string(w.bytes().begin(), w.bytes().end()));

    ToolRun r = RunTool("nqmvr-decode", {"-a", dir + "/out.wav", dir + "/in.nqm"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string wav = ReadFileBytes(dir + "/out.wav");
    ASSERT_GT(wav.size(), 44u);
    const auto* h = reinterpret_cast<const uint8_t*>(wav.data());
    EXPECT_EQ(load_le16(h + 22), 1u);      // mono
    EXPECT_EQ(load_le32(h + 24), 16000u);  // samples per second
    EXPECT_EQ(load_le16(h + 34), 16u);     // bits per sample
    EXPECT_TRUE(wav.substr(44) == ReadFileBytes(Vector(std::string(c.name) + ".pcm")));
  }
}

}  // namespace
}  // namespace nqmvr::test
