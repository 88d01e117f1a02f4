// G.722.1 audio adapter: checks, creation and re-creation, block placement,
// the PCM handed out and its bounds.
#include "adapters/g7221_audio_decoder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace nqmvr {
namespace {

AudioFrameInfo Info(uint32_t bitRate, uint32_t blockLength, uint32_t blockCount) {
  AudioFrameInfo info;
  info.timeStampMs = 1000;
  info.channels = 1;
  info.bitsPerSample = 16;
  info.sampleRate = 16000;
  info.bitRate = bitRate;
  info.blockLength = blockLength;
  info.blockCount = blockCount;
  info.year = 2024;
  info.month = 5;
  info.day = 17;
  info.hour = 13;
  info.minute = 45;
  info.second = 30;
  info.millisecond = 250;
  return info;
}

// Pseudo-random payload bytes, different for every seed.
std::vector<uint8_t> Payload(size_t n, uint32_t seed) {
  std::vector<uint8_t> b(n);
  for (auto& v : b) {
    seed = seed * 1664525u + 1013904223u;
    v = uint8_t(seed >> 24);
  }
  return b;
}

// A group buffer: the blocks' payloads, each behind a 20-byte frame header
// (the first header is not part of the group's data).
struct Group {
  std::vector<uint8_t> bytes;
  uint32_t length() const { return uint32_t(bytes.size()); }
};
Group MakeGroup(const std::vector<std::vector<uint8_t>>& blocks) {
  Group g;
  for (size_t i = 0; i < blocks.size(); i++) {
    if (i > 0) g.bytes.insert(g.bytes.end(), FrameHeader::kSize, 0xEE);
    g.bytes.insert(g.bytes.end(), blocks[i].begin(), blocks[i].end());
  }
  return g;
}

// What a fresh decoder state makes of the blocks' first call bytes, block
// after block.
std::vector<std::vector<uint8_t>> DirectDecode(int32_t bitRate,
                                               const std::vector<std::vector<uint8_t>>& blocks) {
  G7221DecState* s = G7221_Create(bitRate);
  std::vector<std::vector<uint8_t>> out;
  for (const auto& b : blocks) {
    int16_t pcm[G7221_SAMPLES_PER_CALL];
    G7221_Decode(s, b.data(), pcm);
    std::vector<uint8_t> bytes(sizeof pcm);
    std::memcpy(bytes.data(), pcm, sizeof pcm);
    out.push_back(bytes);
  }
  G7221_Destroy(s);
  return out;
}

std::vector<std::vector<uint8_t>> Blocks(size_t count, size_t length, uint32_t seed) {
  std::vector<std::vector<uint8_t>> b;
  for (size_t i = 0; i < count; i++) b.push_back(Payload(length, seed + uint32_t(i)));
  return b;
}

std::vector<DecodedFrame> TakeAll(G7221AudioDecoder& d) {
  std::vector<DecodedFrame> frames;
  for (;;) {
    DecodedFrame f;
    std::memset(&f, 0xAB, sizeof f);
    uint32_t pending = 99;
    DecodeResult r = d.GetFrame(&f, &pending);
    if (r == NQ_ERR_NOT_READY) break;
    EXPECT_EQ(r, NQ_OK);
    frames.push_back(f);
    if (pending == 0) break;
  }
  return frames;
}

std::vector<uint8_t> Bytes(const DecodedFrame& f) {
  return std::vector<uint8_t>(f.data, f.data + f.dataLength);
}

TEST(G7221AudioDecoder, RefusesInvalidGroups) {
  struct Case {
    const char* name;
    void (*edit)(AudioFrameInfo&);
  } cases[] = {
      {"no channels", [](AudioFrameInfo& i) { i.channels = 0; }},
      {"three channels", [](AudioFrameInfo& i) { i.channels = 3; }},
      {"12 bits", [](AudioFrameInfo& i) { i.bitsPerSample = 12; }},
      {"no sample rate", [](AudioFrameInfo& i) { i.sampleRate = 0; }},
      {"no bit rate", [](AudioFrameInfo& i) { i.bitRate = 0; }},
      {"no blocks", [](AudioFrameInfo& i) { i.blockCount = 0; }},
      {"seven blocks", [](AudioFrameInfo& i) { i.blockCount = 7; }},
      {"empty blocks", [](AudioFrameInfo& i) { i.blockLength = 0; }},
      {"P above 4096", [](AudioFrameInfo& i) { i.blockLength = 257; }},
      {"block shorter than one call", [](AudioFrameInfo& i) { i.blockLength = 79; }},
      {"block shorter than one call at 32000", [](AudioFrameInfo& i) {
         i.bitRate = 32000;
         i.blockLength = 159;
       }},
  };
  auto group = MakeGroup(Blocks(6, 300, 1));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    G7221AudioDecoder d;
    AudioFrameInfo info = Info(16000, 80, 1);
    c.edit(info);
    EXPECT_EQ(d.Decode(group.bytes.data(), group.length(), &info), NQ_ERR_BAD_ARGUMENT);
    EXPECT_TRUE(TakeAll(d).empty());
  }
  G7221AudioDecoder d;
  AudioFrameInfo info = Info(16000, 80, 2);
  EXPECT_EQ(d.Decode(nullptr, group.length(), &info), NQ_ERR_BAD_ARGUMENT);
  EXPECT_EQ(d.Decode(group.bytes.data(), group.length(), nullptr), NQ_ERR_BAD_ARGUMENT);
  // The second block's frames would pass the group's end.
  EXPECT_EQ(d.Decode(group.bytes.data(), 80 + 20 + 79, &info), NQ_ERR_BAD_ARGUMENT);
  EXPECT_EQ(d.Decode(group.bytes.data(), 80 + 20 + 80, &info), NQ_OK);
}

TEST(G7221AudioDecoder, GroupOfSixBlocksFromThePacketGroupParser) {
  auto blocks = Blocks(6, 80, 7);
  auto group = MakeGroup(blocks);
  auto expected = DirectDecode(16000, blocks);
  G7221AudioDecoder d;
  AudioFrameInfo info = Info(16000, 80, 6);
  ASSERT_EQ(d.Decode(group.bytes.data(), group.length(), &info), NQ_OK);

  uint32_t pending = 0;
  DecodedFrame f;
  std::memset(&f, 0xAB, sizeof f);
  ASSERT_EQ(d.GetFrame(&f, &pending), NQ_OK);
  EXPECT_EQ(pending, 5u);
  const uint8_t* base = f.data;
  auto frames = TakeAll(d);
  frames.insert(frames.begin(), f);
  ASSERT_EQ(frames.size(), 6u);
  for (uint32_t k = 0; k < 6; k++) {
    SCOPED_TRACE(k);
    const DecodedFrame& fr = frames[k];
    EXPECT_EQ(fr.kind, 0u);
    EXPECT_EQ(fr.data, base + 2560 * k);  // P = 1280, placed 2 * P apart
    EXPECT_EQ(fr.dataLength, 1280u);
    EXPECT_EQ(Bytes(fr), expected[k]);
    EXPECT_EQ(fr.format0, 1u);
    EXPECT_EQ(fr.format1, 16u);
    EXPECT_EQ(fr.format2, 16000u);
    EXPECT_EQ(fr.frameNumber, -1);
    EXPECT_EQ(fr.timeStampMs, 1000 + 40 * k);
    EXPECT_EQ(fr.year, 2024);
    EXPECT_EQ(fr.month, 5);
    EXPECT_EQ(fr.day, 17);
    EXPECT_EQ(fr.hour, 13);
    EXPECT_EQ(fr.minute, 45);
    EXPECT_EQ(fr.second, 30);
    EXPECT_EQ(fr.millisecond, 250);
    EXPECT_EQ(fr.dayOfWeek, 0xABAB);  // left as the caller set it
  }
  EXPECT_EQ(d.GetFrame(&f, &pending), NQ_ERR_NOT_READY);
  EXPECT_EQ(d.GetFrame(nullptr, &pending), NQ_ERR_BAD_ARGUMENT);
  EXPECT_EQ(d.GetFrame(&f, nullptr), NQ_ERR_BAD_ARGUMENT);
}

// P against the 1280 bytes one call writes: every block hands out only
// bytes its call decoded.
TEST(G7221AudioDecoder, HandsOutOnlyDecodedBytes) {
  struct Case {
    uint32_t bitRate, blockLength, p, handedOut;
  } cases[] = {
      {24000, 120, 1280, 1280},  // the usual block of two frames
      {16000, 160, 2560, 1280},  // a block longer than its bit rate's two frames
      {24000, 160, 1706, 1280},
      {16000, 256, 4096, 1280},  // the largest P accepted
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.blockLength);
    auto blocks = Blocks(6, c.blockLength, c.blockLength);
    auto group = MakeGroup(blocks);
    auto expected = DirectDecode(int32_t(c.bitRate), blocks);
    G7221AudioDecoder d;
    AudioFrameInfo info = Info(c.bitRate, c.blockLength, 6);
    EXPECT_EQ(G7221AudioDecoder::BlockPcmBytes(info), c.p);
    ASSERT_EQ(d.Decode(group.bytes.data(), group.length(), &info), NQ_OK);
    auto frames = TakeAll(d);
    ASSERT_EQ(frames.size(), 6u);
    for (uint32_t k = 0; k < 6; k++) {
      EXPECT_EQ(frames[k].data, frames[0].data + 2 * c.p * k);
      EXPECT_EQ(frames[k].dataLength, c.handedOut);
      EXPECT_EQ(Bytes(frames[k]), std::vector<uint8_t>(expected[k].begin(), expected[k].begin() + c.handedOut));
    }
    // Six blocks at this P lie inside the PCM buffer.
    EXPECT_LE(frames[5].data + frames[5].dataLength,
              frames[0].data + G7221AudioDecoder::kPcmBufferSize);
    EXPECT_LE(2 * c.p * 5 + G7221AudioDecoder::kCallPcm, G7221AudioDecoder::kPcmBufferSize);
  }
}

TEST(G7221AudioDecoder, ShortPAndHandsOutPBytes) {
  // 8-bit samples at 16000 bit/s and 80-byte blocks: P = 640.
  auto blocks = Blocks(3, 80, 40);
  auto group = MakeGroup(blocks);
  auto expected = DirectDecode(16000, blocks);
  G7221AudioDecoder d;
  AudioFrameInfo info = Info(16000, 80, 3);
  info.bitsPerSample = 8;
  ASSERT_EQ(d.Decode(group.bytes.data(), group.length(), &info), NQ_OK);
  auto frames = TakeAll(d);
  ASSERT_EQ(frames.size(), 3u);
  for (uint32_t k = 0; k < 3; k++) {
    EXPECT_EQ(frames[k].data, frames[0].data + 1280 * k);
    EXPECT_EQ(frames[k].dataLength, 640u);
    EXPECT_EQ(Bytes(frames[k]), std::vector<uint8_t>(expected[k].begin(), expected[k].begin() + 640));
  }
}

// A new bit rate gives a fresh decoder (its output matches a fresh state);
// a new block length keeps the decoder going.
TEST(G7221AudioDecoder, RecreatesOnlyWhenTheBitRateChanges) {
  auto first = Blocks(2, 160, 100);
  auto second = Blocks(2, 160, 200);
  auto g1 = MakeGroup(first), g2 = MakeGroup(second);

  G7221AudioDecoder d;
  AudioFrameInfo a = Info(32000, 160, 2);
  ASSERT_EQ(d.Decode(g1.bytes.data(), g1.length(), &a), NQ_OK);
  TakeAll(d);
  AudioFrameInfo b = Info(16000, 160, 2);
  ASSERT_EQ(d.Decode(g2.bytes.data(), g2.length(), &b), NQ_OK);
  auto fresh = DirectDecode(16000, second);
  auto frames = TakeAll(d);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(Bytes(frames[1]), fresh[1]);

  G7221AudioDecoder e;
  AudioFrameInfo c = Info(32000, 160, 2);
  ASSERT_EQ(e.Decode(g1.bytes.data(), g1.length(), &c), NQ_OK);
  TakeAll(e);
  AudioFrameInfo longer = Info(32000, 200, 1);
  auto g3 = MakeGroup({Payload(200, 300)});
  ASSERT_EQ(e.Decode(g3.bytes.data(), g3.length(), &longer), NQ_OK);
  auto continued = DirectDecode(32000, {first[0], first[1], Payload(200, 300)});
  frames = TakeAll(e);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(Bytes(frames[0]), continued[2]);
}

// An unsupported bit rate fails creation and leaves no decoder; the next
// group at the earlier rate creates one again instead of decoding into
// nothing.
TEST(G7221AudioDecoder, FailedCreationIsRetried) {
  auto blocks = Blocks(1, 80, 500);
  auto group = MakeGroup(blocks);
  G7221AudioDecoder d;
  AudioFrameInfo ok = Info(16000, 80, 1);
  AudioFrameInfo bad = Info(48000, 80, 1);
  EXPECT_EQ(d.Decode(group.bytes.data(), group.length(), &bad), NQ_ERR_NO_MEMORY);
  EXPECT_TRUE(TakeAll(d).empty());
  ASSERT_EQ(d.Decode(group.bytes.data(), group.length(), &ok), NQ_OK);
  // The failed creation drops the block still pending with its buffer.
  EXPECT_EQ(d.Decode(group.bytes.data(), group.length(), &bad), NQ_ERR_NO_MEMORY);
  EXPECT_TRUE(TakeAll(d).empty());
  ASSERT_EQ(d.Decode(group.bytes.data(), group.length(), &ok), NQ_OK);
  auto frames = TakeAll(d);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(Bytes(frames[0]), DirectDecode(16000, blocks)[0]);
}

TEST(G7221AudioDecoder, ClearBufferDropsPendingBlocks) {
  auto group = MakeGroup(Blocks(3, 80, 9));
  G7221AudioDecoder d;
  AudioFrameInfo info = Info(16000, 80, 3);
  ASSERT_EQ(d.Decode(group.bytes.data(), group.length(), &info), NQ_OK);
  EXPECT_EQ(d.ClearBuffer(), NQ_OK);
  EXPECT_TRUE(TakeAll(d).empty());
}

std::vector<uint8_t> ReadVector(const char* file) {
  std::ifstream f(std::string(NQMVR_TEST_DATA_DIR) + "/g7221/" + file, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// The reference speech, six blocks a group, comes out sample for sample.
TEST(G7221AudioDecoder, ReferenceSpeechInGroups) {
  auto stream = ReadVector("speech-24000.g7221");
  auto expected = ReadVector("speech-24000.pcm");
  ASSERT_FALSE(stream.empty());
  const size_t blockLength = 120;
  G7221AudioDecoder d;
  std::vector<uint8_t> decoded;
  for (size_t pos = 0; pos < stream.size();) {
    std::vector<std::vector<uint8_t>> blocks;
    for (; blocks.size() < 6 && pos + blockLength <= stream.size(); pos += blockLength)
      blocks.emplace_back(stream.begin() + pos, stream.begin() + pos + blockLength);
    auto group = MakeGroup(blocks);
    AudioFrameInfo info = Info(24000, blockLength, uint32_t(blocks.size()));
    ASSERT_EQ(d.Decode(group.bytes.data(), group.length(), &info), NQ_OK);
    for (const auto& f : TakeAll(d)) {
      auto b = Bytes(f);
      decoded.insert(decoded.end(), b.begin(), b.end());
    }
  }
  EXPECT_TRUE(decoded == expected);
}

}  // namespace
}  // namespace nqmvr
