// G.722.1 end to end: the reference vectors' frames in packet-group streams,
// decoded through the exported functions.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "codec/audio/g7221/g7221_decoder.h"
#include "nqmvr.h"
#include "support/group_stream_writer.h"

namespace nqmvr::test {
namespace {

Bytes ReadShared(const std::string& name) {
  std::ifstream f(std::string(NQMVR_TEST_DATA_DIR) + "/g7221/" + name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// The stream cut into blocks of `blockLength`, six to a group, behind a
// header naming `audioFormat` and no video. Group n's time stamp is n * 15
// (1/64 s units).
Bytes MakeStream(const Bytes& g7221, size_t blockLength, uint32_t audioFormat) {
  GroupStreamWriter w(NewMediaHeader{.videoFormat = 0, .audioFormat = uint16_t(audioFormat)});
  uint32_t group = 0;
  for (size_t pos = 0; pos < g7221.size(); group++) {
    std::vector<Block> blocks;
    for (; blocks.size() < 6 && pos + blockLength <= g7221.size(); pos += blockLength)
      blocks.push_back(AudioBlock(Bytes(g7221.begin() + pos, g7221.begin() + pos + blockLength)));
    if (blocks.empty()) break;
    w.AddAudioGroup({.timeStamp = group * 15}, blocks);
  }
  return w.bytes();
}

std::vector<DecodedFrame> DecodeStream(const Bytes& stream, Bytes& pcm) {
  NQ_MVR_Handle* h = nullptr;
  EXPECT_EQ(NQ_MVR_CreateHandle(stream.data(), 0, 0, &h), 1);
  if (!h) return {};
  std::vector<DecodedFrame> frames;
  for (const Bytes& piece : SplitRandom(Bytes(stream.begin() + kMediaFileHeaderSize, stream.end()), 7, 500)) {
    EXPECT_EQ(NQ_MVR_InputData(h, piece.data(), uint32_t(piece.size())), 1);
    DecodedFrame f{};
    while (NQ_MVR_GetOneFrame(h, &f) == 1) {
      frames.push_back(f);
      pcm.insert(pcm.end(), f.data, f.data + f.dataLength);
    }
  }
  NQ_MVR_DestroyHandle(h);
  return frames;
}

TEST(G7221Stream, ReferenceVectorsDecodeThroughAHandle) {
  struct Case {
    const char* name;
    uint32_t audioFormat;
  } cases[] = {{"speech-16000", AUDIO_G7221}, {"square-16000", AUDIO_G7221_1},
               {"silence-16000", AUDIO_G7221_2}, {"speech-16000", AUDIO_G7221_3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes g7221 = ReadShared(std::string(c.name) + ".g7221");
    Bytes expected = ReadShared(std::string(c.name) + ".pcm");
    ASSERT_FALSE(g7221.empty());
    Bytes pcm;
    auto frames = DecodeStream(MakeStream(g7221, 80, c.audioFormat), pcm);
    ASSERT_EQ(frames.size(), g7221.size() / 80);
    EXPECT_TRUE(pcm == expected);
    for (size_t k = 0; k < frames.size(); k++) {
      EXPECT_EQ(frames[k].kind, 0u);
      EXPECT_EQ(frames[k].format2, 16000u);
      // Group n starts at n * 15 / 64 s; blocks step by 40 ms.
      EXPECT_EQ(frames[k].timeStampMs, ((k / 6) * 15 * 1000 >> 6) + 40 * (k % 6));
    }
  }
}

// The packet-group parser announces 16000 bit/s whatever the blocks hold, so
// a 160-byte block stands for P = 2560 bytes: each block hands out the 1280
// bytes its 16000 bit/s call decoded, from the block's first 80 bytes.
TEST(G7221Stream, LongBlocksHandOutOnlyDecodedPcm) {
  Bytes g7221 = ReadShared("speech-32000.g7221");
  ASSERT_FALSE(g7221.empty());
  g7221.resize(160 * 12);
  Bytes pcm;
  auto frames = DecodeStream(MakeStream(g7221, 160, AUDIO_G7221), pcm);
  ASSERT_EQ(frames.size(), 12u);

  G7221DecState* s = G7221_Create(16000);
  Bytes expected;
  for (size_t pos = 0; pos < g7221.size(); pos += 160) {
    int16_t out[G7221_SAMPLES_PER_CALL];
    G7221_Decode(s, g7221.data() + pos, out);
    const auto* b = reinterpret_cast<const uint8_t*>(out);
    expected.insert(expected.end(), b, b + sizeof out);
  }
  G7221_Destroy(s);
  for (const auto& f : frames) EXPECT_EQ(f.dataLength, 1280u);
  EXPECT_TRUE(pcm == expected);
}

}  // namespace
}  // namespace nqmvr::test
