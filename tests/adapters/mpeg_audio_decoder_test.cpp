// The MPEG audio adapter: record checks, the one-frame lag of the decoder,
// the placement of each block's PCM and re-creation on a format change.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "adapters/mpeg_audio_decoder.h"
#include "api/components.h"
#include "codec/audio/mpa/mpadec_context.h"
#include "common/bytes.h"
#include "support/mpa_test_frames.h"

namespace nqmvr {
namespace {

// Splits a stream of equal-sized frames.
std::vector<std::vector<uint8_t>> Frames(const std::vector<uint8_t>& s, size_t size) {
  std::vector<std::vector<uint8_t>> out;
  for (size_t off = 0; off + size <= s.size(); off += size) out.emplace_back(s.begin() + off, s.begin() + off + size);
  return out;
}

// The blocks laid out as a parser hands them over: each payload behind a
// 20-byte frame header, all of the first block's length.
std::vector<uint8_t> Group(const std::vector<std::vector<uint8_t>>& blocks) {
  std::vector<uint8_t> g;
  for (size_t i = 0; i < blocks.size(); ++i) {
    if (i) g.insert(g.end(), FrameHeader::kSize, 0);
    g.insert(g.end(), blocks[i].begin(), blocks[i].end());
  }
  return g;
}

AudioFrameInfo Info(uint32_t channels, uint32_t rate, uint32_t bitRate, uint32_t blockLength, uint32_t count) {
  AudioFrameInfo info;
  info.channels = channels;
  info.bitsPerSample = 16;
  info.sampleRate = rate;
  info.bitRate = bitRate;
  info.blockLength = blockLength;
  info.blockCount = count;
  info.timeStampMs = 1000;
  info.year = 2026;
  info.minute = 7;
  return info;
}

struct Handed {
  std::vector<std::vector<uint8_t>> blocks;
  std::vector<DecodedFrame> frames;
};

Handed TakeAll(AudioDecoder& dec) {
  Handed h;
  DecodedFrame f;
  uint32_t pending = 1;
  while (pending > 0 && dec.GetFrame(&f, &pending) == NQ_OK) {
    h.frames.push_back(f);
    h.blocks.emplace_back(f.data, f.data + f.dataLength);
  }
  return h;
}

// PCM of each frame from the decoder's own API, one frame per call after
// the first.
std::vector<std::vector<uint8_t>> DirectPcm(const std::vector<std::vector<uint8_t>>& frames, uint32_t kbps,
                                            int32_t rate) {
  MpadecParam p{};
  p.bitRateKbps = kbps;
  p.sampleRate = rate;
  MPADEC_GetMemSize(&p);
  AlignedBuffer mem(p.memSize);
  p.memory = mem.data();
  MpadecHandle h = nullptr;
  MPADEC_Create(&p, &h);
  std::vector<std::vector<uint8_t>> out;
  uint8_t pcm[MPADEC_MAX_FRAME_PCM_BYTES];
  for (const auto& f : frames) {
    MpadecIo io{f.data(), uint32_t(f.size()), pcm, 0};
    if (MPADEC_Decode(h, &io) == MPADEC_OK) out.emplace_back(pcm, pcm + io.outputBytes);
  }
  return out;
}

TEST(MpegAudioDecoder, RefusesInvalidRecords) {
  std::unique_ptr<AudioDecoder> dec;
  ASSERT_EQ(MakeMpegAudioDecoder(dec), NQ_OK);
  uint8_t data[400] = {};
  AudioFrameInfo good = Info(1, 32000, 32000, 144, 1);
  struct Case {
    const char* what;
    void (*change)(AudioFrameInfo&);
  } cases[] = {
      {"channels 0", [](AudioFrameInfo& i) { i.channels = 0; }},
      {"channels 3", [](AudioFrameInfo& i) { i.channels = 3; }},
      {"12 bits", [](AudioFrameInfo& i) { i.bitsPerSample = 12; }},
      {"rate 0", [](AudioFrameInfo& i) { i.sampleRate = 0; }},
      {"rate 8000", [](AudioFrameInfo& i) { i.sampleRate = 8000; }},
      {"bit rate 0", [](AudioFrameInfo& i) { i.bitRate = 0; }},
      {"bit rate 385000", [](AudioFrameInfo& i) { i.bitRate = 385000; }},
      {"no blocks", [](AudioFrameInfo& i) { i.blockCount = 0; }},
      {"7 blocks", [](AudioFrameInfo& i) { i.blockCount = 7; }},
      {"empty blocks", [](AudioFrameInfo& i) { i.blockLength = 0; }},
      {"blocks past the data", [](AudioFrameInfo& i) { i.blockCount = 3; }},
  };
  for (const Case& c : cases) {
    AudioFrameInfo info = good;
    c.change(info);
    EXPECT_EQ(dec->Decode(data, 300, &info), NQ_ERR_BAD_ARGUMENT) << c.what;
  }
  EXPECT_EQ(dec->Decode(nullptr, 300, &good), NQ_ERR_BAD_ARGUMENT);
  EXPECT_EQ(dec->Decode(data, 300, nullptr), NQ_ERR_BAD_ARGUMENT);
  DecodedFrame f;
  uint32_t pending = 0;
  EXPECT_EQ(dec->GetFrame(&f, &pending), NQ_ERR_NOT_READY);
  EXPECT_EQ(dec->GetFrame(nullptr, &pending), NQ_ERR_BAD_ARGUMENT);
}

TEST(MpegAudioDecoder, FirstGroupWaitsAndFramesLagByOne) {
  auto frames = Frames(test::ReadMpaFixture("l2_mono_64_48k.mp2"), 192);
  ASSERT_GE(frames.size(), 4u);
  auto direct = DirectPcm(frames, 64, 48000);
  MpegAudioDecoder dec;
  AudioFrameInfo info = Info(1, 48000, 64000, 192, 1);
  EXPECT_EQ(dec.Decode(frames[0].data(), 192, &info), NQ_ERR_NEED_MORE_DATA);
  EXPECT_TRUE(TakeAll(dec).blocks.empty());
  ASSERT_EQ(dec.Decode(frames[1].data(), 192, &info), NQ_OK);
  // The caller's reserved bytes and dayOfWeek stay as they were.
  DecodedFrame f;
  std::memset(&f, 0xA5, sizeof f);
  uint32_t pending = 9;
  ASSERT_EQ(dec.GetFrame(&f, &pending), NQ_OK);
  EXPECT_EQ(pending, 0u);
  EXPECT_EQ(f.dayOfWeek, 0xA5A5);
  for (unsigned char b : f.reserved) EXPECT_EQ(b, 0xA5);
  EXPECT_EQ(f.year, 2026);
  Handed h;
  h.frames.push_back(f);
  h.blocks.emplace_back(f.data, f.data + f.dataLength);
  ASSERT_EQ(h.blocks.size(), 1u);
  EXPECT_EQ(h.blocks[0], direct[0]);
  EXPECT_EQ(h.frames[0].dataLength, 2304u);
  EXPECT_EQ(h.frames[0].frameNumber, -1);
  EXPECT_EQ(h.frames[0].format0, 1u);
  EXPECT_EQ(h.frames[0].format2, 48000u);

  // A frame split over two groups: the first half answers "more data".
  std::vector<uint8_t> a(frames[2].begin(), frames[2].begin() + 100), b(frames[2].begin() + 100, frames[2].end());
  b.insert(b.end(), frames[3].begin(), frames[3].end());
  AudioFrameInfo ia = Info(1, 48000, 64000, 100, 1), ib = Info(1, 48000, 64000, uint32_t(b.size()), 1);
  ASSERT_EQ(dec.Decode(a.data(), uint32_t(a.size()), &ia), NQ_OK);  // frame 1 completes
  EXPECT_EQ(TakeAll(dec).blocks[0], direct[1]);
  EXPECT_EQ(dec.Decode(b.data(), uint32_t(b.size()), &ib), NQ_OK);
  EXPECT_EQ(TakeAll(dec).blocks[0], direct[2]);
}

TEST(MpegAudioDecoder, SixStereoBlocksLieBackToBack) {
  auto frames = Frames(test::ReadMpaFixture("l2_stereo_64_32k.mp2"), 288);
  ASSERT_GE(frames.size(), 7u);
  auto direct = DirectPcm(frames, 64, 32000);
  MpegAudioDecoder dec;
  AudioFrameInfo one = Info(2, 32000, 64000, 288, 1);
  ASSERT_EQ(dec.Decode(frames[0].data(), 288, &one), NQ_ERR_NEED_MORE_DATA);
  std::vector<std::vector<uint8_t>> six(frames.begin() + 1, frames.begin() + 7);
  std::vector<uint8_t> g = Group(six);
  AudioFrameInfo info = Info(2, 32000, 64000, 288, 6);
  ASSERT_EQ(dec.Decode(g.data(), uint32_t(g.size()), &info), NQ_OK);
  Handed h = TakeAll(dec);
  ASSERT_EQ(h.blocks.size(), 6u);
  for (size_t k = 0; k < 6; ++k) {
    EXPECT_EQ(h.blocks[k], direct[k]) << k;
    EXPECT_EQ(h.frames[k].dataLength, 4608u);
    EXPECT_EQ(h.frames[k].timeStampMs, 1000u + 40u * k);
    EXPECT_EQ(h.frames[k].year, 2026);
    EXPECT_EQ(h.frames[k].minute, 7);
    if (k) {
      EXPECT_EQ(h.frames[k].data, h.frames[k - 1].data + 4608);
    }
  }
}

// A block whose frame yields no samples (its reservoir is not held) does not
// move the blocks after it onto the ones before.
TEST(MpegAudioDecoder, ABlockWithoutSamplesKeepsTheOthersInPlace) {
  using test::BitWriter;
  std::vector<std::vector<uint8_t>> frames;
  for (int i = 0; i < 8; ++i) {
    BitWriter w;
    test::PutUnitPairs(&w, 5 + i);
    test::PutUnitPairs(&w, 5 + i);
    test::Layer3Granule g;
    g.bigValues = uint32_t(5 + i);
    g.part2_3Length = uint32_t(3 * (5 + i));
    if (i == 3) g = {};
    frames.push_back(test::MakeLayer3MonoFrame(1, i == 3 ? 300 : 0, g, g, w.Bytes()));
  }
  auto direct = DirectPcm(frames, 32, 44100);
  MpegAudioDecoder dec;
  uint32_t len = uint32_t(frames[0].size());
  AudioFrameInfo one = Info(1, 44100, 32000, len, 1);
  ASSERT_EQ(dec.Decode(frames[0].data(), len, &one), NQ_ERR_NEED_MORE_DATA);
  std::vector<uint8_t> g1 = Group({frames[1], frames[2], frames[3]});
  AudioFrameInfo three = Info(1, 44100, 32000, len, 3);
  ASSERT_EQ(dec.Decode(g1.data(), uint32_t(g1.size()), &three), NQ_OK);
  TakeAll(dec);
  // Blocks decode frames 3 (refused), 4 and 5.
  std::vector<uint8_t> g2 = Group({frames[4], frames[5], frames[6]});
  ASSERT_EQ(dec.Decode(g2.data(), uint32_t(g2.size()), &three), NQ_OK);
  Handed h = TakeAll(dec);
  ASSERT_EQ(h.blocks.size(), 3u);
  EXPECT_TRUE(h.blocks[0].empty());
  ASSERT_EQ(direct.size(), 7u);
  EXPECT_TRUE(direct[3].empty());  // the direct run refuses frame 3 too
  EXPECT_EQ(h.blocks[1], direct[4]);
  EXPECT_EQ(h.blocks[2], direct[5]);
  EXPECT_NE(h.blocks[1], h.blocks[2]);
}

// After every creation the decoder's first frame completes no PCM: that
// block yields nothing and the group's other blocks still come out, equal to
// the decoder's own API on the same frames.
TEST(MpegAudioDecoder, AFreshDecoderLosesOnlyItsFirstFrame) {
  auto frames = Frames(test::ReadMpaFixture("l2_mono_64_48k.mp2"), 192);
  ASSERT_GE(frames.size(), 6u);
  for (uint32_t n : {1u, 2u, 3u, 6u}) {
    SCOPED_TRACE(n);
    std::vector<std::vector<uint8_t>> in(frames.begin(), frames.begin() + n);
    const auto direct = DirectPcm(in, 64, 48000);
    ASSERT_EQ(direct.size(), n - 1);
    const std::vector<uint8_t> g = Group(in);
    MpegAudioDecoder dec;
    // The first group, then the first group after a bit-rate change.
    for (uint32_t bitRate : {64000u, 96000u}) {
      SCOPED_TRACE(bitRate);
      AudioFrameInfo info = Info(1, 48000, bitRate, 192, n);
      EXPECT_EQ(dec.Decode(g.data(), uint32_t(g.size()), &info), n == 1 ? NQ_ERR_NEED_MORE_DATA : NQ_OK);
      Handed h = TakeAll(dec);
      ASSERT_EQ(h.blocks.size(), n - 1);
      for (uint32_t k = 0; k + 1 < n; ++k) {
        EXPECT_EQ(h.blocks[k], direct[k]) << k;
        EXPECT_EQ(h.frames[k].timeStampMs, 1000u + 40u * (k + 1)) << k;
      }
    }
  }
}

// A block of several frames (a TS PES or an RTP packet of MPEG audio): every
// frame's PCM comes out, each as a PCM block of its own, as the decoder's
// own API gives them one frame per call (the one-frame lag stays), timed by
// the samples ahead of it in its block. Blocks of more frames than a group
// has blocks get room for all of them.
TEST(MpegAudioDecoder, BlocksOfSeveralFramesGiveEveryFrame) {
  struct Case {
    const char* fixture;
    size_t frameSize;
    uint32_t channels, rate, frameMs;
  } cases[] = {{"l2_mono_64_48k.mp2", 192, 1, 48000, 24}, {"l2_stereo_64_32k.mp2", 288, 2, 32000, 36}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    const std::vector<uint8_t> once = test::ReadMpaFixture(c.fixture);
    std::vector<uint8_t> stream;
    for (int k = 0; k < 3; ++k) stream.insert(stream.end(), once.begin(), once.end());
    const auto frames = Frames(stream, c.frameSize);
    ASSERT_GE(frames.size(), 21u);
    const auto direct = DirectPcm(frames, 64, int32_t(c.rate));
    ASSERT_EQ(direct.size(), frames.size() - 1);
    for (size_t perBlock : {size_t(3), size_t(8), frames.size()}) {
      SCOPED_TRACE(perBlock);
      MpegAudioDecoder dec;
      std::vector<std::vector<uint8_t>> got;
      for (size_t first = 0; first < frames.size(); first += perBlock) {
        std::vector<uint8_t> block;
        for (size_t k = first; k < std::min(first + perBlock, frames.size()); ++k)
          block.insert(block.end(), frames[k].begin(), frames[k].end());
        AudioFrameInfo info = Info(c.channels, c.rate, 64000, uint32_t(block.size()), 1);
        EXPECT_EQ(dec.Decode(block.data(), uint32_t(block.size()), &info), first == 0 && perBlock == 1
                                                                              ? NQ_ERR_NEED_MORE_DATA
                                                                              : NQ_OK);
        const Handed h = TakeAll(dec);
        // The first block after creation yields one frame less.
        EXPECT_EQ(h.blocks.size(), std::min(first + perBlock, frames.size()) - first - (first == 0 ? 1 : 0));
        for (size_t j = 0; j < h.blocks.size(); ++j) {
          EXPECT_EQ(h.frames[j].timeStampMs, 1000u + c.frameMs * j) << j;
          got.push_back(h.blocks[j]);
        }
      }
      ASSERT_EQ(got.size(), direct.size());
      for (size_t k = 0; k < got.size(); ++k) EXPECT_EQ(got[k], direct[k]) << "frame " << k;
    }
  }
  // A block of one frame with bytes behind it that begin no frame is still
  // one call: one frame out per block, as before.
  const auto frames = Frames(test::ReadMpaFixture("l2_mono_64_48k.mp2"), 192);
  const auto direct = DirectPcm(frames, 64, 48000);
  MpegAudioDecoder dec;
  for (size_t k = 0; k < 3; ++k) {
    std::vector<uint8_t> block = frames[k];
    block.insert(block.end(), {0x12, 0x34, 0x56, 0x78, 0x9A});
    AudioFrameInfo info = Info(1, 48000, 64000, uint32_t(block.size()), 1);
    EXPECT_EQ(dec.Decode(block.data(), uint32_t(block.size()), &info), k == 0 ? NQ_ERR_NEED_MORE_DATA : NQ_OK);
    const Handed h = TakeAll(dec);
    ASSERT_EQ(h.blocks.size(), k == 0 ? 0u : 1u) << k;
    if (k) {
      EXPECT_EQ(h.blocks[0], direct[k - 1]) << k;
    }
  }
}

TEST(MpegAudioDecoder, FormatChangeRecreatesTheDecoder) {
  auto frames = Frames(test::ReadMpaFixture("l2_mono_64_48k.mp2"), 192);
  MpegAudioDecoder dec;
  AudioFrameInfo info = Info(1, 48000, 64000, 192, 1);
  ASSERT_EQ(dec.Decode(frames[0].data(), 192, &info), NQ_ERR_NEED_MORE_DATA);
  ASSERT_EQ(dec.Decode(frames[1].data(), 192, &info), NQ_OK);
  TakeAll(dec);
  info.bitRate = 96000;  // a new decoder: its first frame needs a second group
  EXPECT_EQ(dec.Decode(frames[2].data(), 192, &info), NQ_ERR_NEED_MORE_DATA);
  EXPECT_EQ(dec.Decode(frames[3].data(), 192, &info), NQ_OK);
  info.blockLength = 100;  // not a format change
  EXPECT_EQ(dec.Decode(frames[4].data(), 100, &info), NQ_OK);
  EXPECT_EQ(dec.ClearBuffer(), NQ_OK);
  DecodedFrame f;
  uint32_t pending;
  EXPECT_EQ(dec.GetFrame(&f, &pending), NQ_ERR_NOT_READY);
}

}  // namespace
}  // namespace nqmvr
