// The two elementary-stream parsers on hand-made streams, with a recording
// adapter: the StreamParser operations, where frames are cut, which are
// handed over and with what header and info, the latches, ClearBuffer, and
// that the cut does not depend on how the input is chunked.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "common/frame_records.h"
#include "demux/h264_es_parser.h"
#include "demux/mpeg4_es_parser.h"
#include "support/recording_adapters.h"
#include "support/video_header_writer.h"

namespace nqmvr {
namespace {

using Bytes = std::vector<uint8_t>;
using test::HandOver;
using test::HandOverLog;
using test::RecordingAudioDecoder;
using test::RecordingVideoDecoder;

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// H.264 units.
Bytes Nal(uint8_t header, Bytes body = {0x88, 0x84}) { return Cat({{0, 0, 0, 1, header}, body}); }
const Bytes kIdr = Nal(0x65);
const Bytes kP = Nal(0x41, {0x9A, 0x22, 0x33});
const Bytes kB = Nal(0x01, {0x9E});
const Bytes kPps = Nal(0x68, {0xCE, 0x3C, 0x80});
const Bytes kAud = Nal(0x09, {0x10});
const Bytes kEnd = {0, 0, 0, 1, 0x0B};

Bytes Sps(uint32_t widthMbs = 11, uint32_t heightMapUnits = 9, uint32_t frameMbsOnly = 1) {
  test::SpsSpec s;
  s.widthMbs = widthMbs;
  s.heightMapUnits = heightMapUnits;
  s.frameMbsOnly = frameMbsOnly;
  return test::WriteSpsUnit(s);
}

// MPEG-4 units.
Bytes Vop(uint32_t codingType, Bytes body = {0x12, 0x34, 0x56}) {
  return Cat({{0, 0, 1, 0xB6, uint8_t(codingType << 6 | 0x10)}, body});
}
const Bytes kVos = {0, 0, 1, 0xB0, 0x01};
const Bytes kGov = {0, 0, 1, 0xB3, 0x00, 0x10, 0x07};
const Bytes kVosEnd = {0, 0, 1, 0xB1};

Bytes Vol(uint32_t width = 176, uint32_t height = 144, uint32_t resolution = 25, uint32_t increment = 0) {
  test::VolSpec v;
  v.width = width;
  v.height = height;
  v.resolution = resolution;
  v.fixedRate = increment ? 1 : 0;
  v.increment = increment;
  return test::WriteVol(v);
}

template <typename Parser>
struct Setup {
  HandOverLog log;
  RecordingVideoDecoder video{&log};
  Parser parser;
  explicit Setup(uint32_t bufferSize = 0) {
    EXPECT_EQ(parser.SetBufferSize(bufferSize), NQ_OK);
    EXPECT_EQ(parser.SetDecoders(&video, nullptr), NQ_OK);
  }
  // Feeds the bytes in chunks of `chunk` (0: at once), taking every frame.
  void Feed(const Bytes& bytes, size_t chunk = 0) {
    const size_t step = chunk ? chunk : bytes.size();
    for (size_t at = 0; at < bytes.size(); at += step) {
      const size_t n = std::min(step, bytes.size() - at);
      ASSERT_EQ(parser.InputData(bytes.data() + at, uint32_t(n)), NQ_OK);
      Drain();
    }
  }
  void Drain() {
    int32_t kind = -1;
    DecodeResult r;
    while ((r = parser.GetNextFrame(&kind)) == NQ_OK) EXPECT_EQ(kind, 1);
    EXPECT_EQ(r, NQ_ERR_NEED_MORE_DATA);
  }
  const std::vector<HandOver>& handOvers() const { return log.handOvers; }
};
using H264 = Setup<H264EsParser>;
using Mpeg4 = Setup<Mpeg4EsParser>;

// The bytes of a hand-over: the built FrameHeader, the frame, zero padding.
Bytes Framed(const Bytes& frame, bool intra, uint32_t encoderFlags) {
  const uint32_t padded = uint32_t((frame.size() + 3) & ~size_t(3));
  Bytes out(FrameHeader::kSize);
  MakeBuiltFrameHeader(intra ? FRAME_TYPE_I : FRAME_TYPE_P, encoderFlags, padded).Write(out.data());
  out.insert(out.end(), frame.begin(), frame.end());
  out.resize(FrameHeader::kSize + padded, 0);
  return out;
}

TEST(EsStreamParser, Operations) {
  for (int h264 = 0; h264 < 2; ++h264) {
    SCOPED_TRACE(h264 ? "H.264" : "MPEG-4");
    std::unique_ptr<EsStreamParser> p;
    if (h264)
      p = std::make_unique<H264EsParser>();
    else
      p = std::make_unique<Mpeg4EsParser>();
    HandOverLog log;
    RecordingVideoDecoder video(&log);
    RecordingAudioDecoder audio(&log);
    EXPECT_EQ(p->SetDecoders(nullptr, nullptr), NQ_ERR_BAD_ARGUMENT);
    EXPECT_EQ(p->SetDecoders(&video, &audio), NQ_ERR_BAD_ARGUMENT);
    EXPECT_EQ(p->SetSkipAudio(0), NQ_ERR_NOT_READY);
    EXPECT_EQ(p->SetSkipAudio(1), NQ_ERR_NOT_READY);
    const uint8_t key[16] = {};
    EXPECT_EQ(p->SetSecretKey(1, key, 128), NQ_ERR_UNSUPPORTED);
    EXPECT_EQ(p->SetSecretKey(0, nullptr, 0), NQ_ERR_UNSUPPORTED);
    EXPECT_EQ(p->SetHeader(nullptr), NQ_ERR_BAD_ARGUMENT);
    EXPECT_EQ(p->SetHeader(key), NQ_OK);
    EXPECT_EQ(p->GetNextFrame(nullptr), NQ_ERR_BAD_ARGUMENT);
    for (uint32_t n : {0u, 0x500001u, 0xFFFFFFFFu}) {
      EXPECT_EQ(p->SetBufferSize(n), NQ_OK);
      EXPECT_EQ(p->bufferSize(), 0x100000u) << n;
    }
    EXPECT_EQ(p->SetBufferSize(0x500000), NQ_OK);
    EXPECT_EQ(p->bufferSize(), 0x500000u);
    EXPECT_EQ(p->SetBufferSize(64), NQ_OK);
    const uint8_t bytes[65] = {};
    EXPECT_EQ(p->InputData(nullptr, 4), NQ_ERR_BAD_ARGUMENT);
    EXPECT_EQ(p->InputData(bytes, 0), NQ_ERR_BAD_ARGUMENT);
    EXPECT_EQ(p->InputData(bytes, 65), NQ_ERR_BUFFER_FULL);
    EXPECT_EQ(p->dataEnd(), 0u);
    EXPECT_EQ(p->InputData(bytes, 60), NQ_OK);
    EXPECT_EQ(p->InputData(bytes, 5), NQ_ERR_BUFFER_FULL);
    EXPECT_EQ(p->InputData(bytes, 4), NQ_OK);
    // The adapter refused with an audio adapter was not stored: a frame
    // goes nowhere.
    EXPECT_EQ(p->SetBufferSize(0), NQ_OK);
    Bytes frame = h264 ? Cat({Sps(), kIdr, kEnd}) : Cat({Vol(), Vop(0), kVosEnd});
    EXPECT_EQ(p->InputData(frame.data(), uint32_t(frame.size())), NQ_OK);
    int32_t kind = -1;
    EXPECT_EQ(p->GetNextFrame(&kind), NQ_ERR_NEED_MORE_DATA);
    EXPECT_TRUE(log.handOvers.empty());
  }
}

TEST(H264EsParser, FramesEndWithTheirSlice) {
  H264 s;
  const Bytes junk = {0x47, 0x00, 0x00, 0x01, 0xFF};
  const Bytes first = Cat({kAud, Sps(), kPps, Nal(0x06, {0x05, 0x01, 0x00, 0x80}), kIdr});
  s.Feed(Cat({junk, first, kP, kB, kP, kEnd}));
  ASSERT_EQ(s.handOvers().size(), 3u);
  EXPECT_EQ(s.handOvers()[0].data, Framed(first, true, 21));
  EXPECT_EQ(s.handOvers()[1].data, Framed(kP, false, 21));
  EXPECT_EQ(s.handOvers()[2].data, Framed(kP, false, 21));
  for (uint32_t i = 0; i < 3; ++i) {
    const VideoFrameInfo& v = s.handOvers()[i].video;
    EXPECT_EQ(v.variant, 0u);
    EXPECT_EQ(v.groupMode, i == 0 ? GROUP_MODE_KEY : GROUP_MODE_ANCHOR);
    EXPECT_EQ(v.frameNumber, i + 1);
    EXPECT_EQ(v.timeStampMs, 40 * (i + 1));
    EXPECT_EQ(v.frameIntervalMs, 40u);
    EXPECT_EQ(v.blockCount, 1u);
    EXPECT_EQ(v.width, 176u);
    EXPECT_EQ(v.height, 144u);
    EXPECT_EQ(v.interlaced, 0u);
    EXPECT_EQ(v.year, 0u);
  }
}

// A frame of 5 bytes: payloadLength 8, three zero bytes of padding.
TEST(H264EsParser, FiveByteFrameIsPadded) {
  H264 s;
  s.Feed(Cat({Sps(), kIdr, {0, 0, 0, 1, 0x41}, kEnd}));
  ASSERT_EQ(s.handOvers().size(), 2u);
  const Bytes& d = s.handOvers()[1].data;
  ASSERT_EQ(d.size(), FrameHeader::kSize + 8);
  EXPECT_EQ(FrameHeader::Read(d.data()).payloadLength, 8u);
  EXPECT_EQ(Bytes(d.begin() + FrameHeader::kSize, d.end()), Bytes({0, 0, 0, 1, 0x41, 0, 0, 0}));
}

TEST(H264EsParser, WhatIsDropped) {
  struct Case {
    const char* name;
    Bytes stream;
    std::vector<uint16_t> types;  // frame types handed over
  };
  const Case cases[] = {
      {"P frames before the first I", Cat({kP, kP, Sps(), kIdr, kP, kEnd}), {FRAME_TYPE_I, FRAME_TYPE_P}},
      {"B slices", Cat({Sps(), kIdr, kB, kB, kP, kB, kEnd}), {FRAME_TYPE_I, FRAME_TYPE_P}},
      {"IDR of two slices", Cat({Sps(), kIdr, kIdr, kP, kEnd}), {FRAME_TYPE_I, FRAME_TYPE_I, FRAME_TYPE_P}},
      {"no end of stream: the last slice stays", Cat({Sps(), kIdr, kP}), {FRAME_TYPE_I}},
      {"a slice needs the byte after the next start code", Cat({Sps(), kIdr, {0, 0, 0, 1}}), {}},
      {"units after the last slice", Cat({Sps(), kIdr, kPps, kAud}), {FRAME_TYPE_I}},
      {"three-byte start codes are not units", Cat({Sps(), kIdr, {0, 0, 1, 0x41, 0x9A}, kEnd}), {FRAME_TYPE_I}},
  };
  for (const Case& c : cases) {
    H264 s;
    s.Feed(c.stream);
    std::vector<uint16_t> types;
    for (const HandOver& h : s.handOvers()) types.push_back(FrameHeader::Read(h.data.data()).frameType);
    EXPECT_EQ(types, c.types) << c.name;
  }
}

// The SPS sets size, field flags and rate of the frames after it; a refused
// SPS leaves what it read before the refusal.
TEST(H264EsParser, SequenceHeaderFields) {
  test::SpsSpec timed;
  timed.vui = 1, timed.timing = 1, timed.numUnitsInTick = 1000, timed.timeScale = 60000;
  test::SpsSpec cropped;
  cropped.widthMbs = 20, cropped.heightMapUnits = 15, cropped.cropping = 1;
  H264 s;
  s.Feed(Cat({Sps(), kIdr, test::WriteSpsUnit(timed), kIdr, Sps(22, 18, 0), kIdr, test::WriteSpsUnit(cropped),
              kIdr, Sps(50, 38), kP, kEnd}));
  ASSERT_EQ(s.handOvers().size(), 5u);
  struct Want {
    uint32_t width, height, interlaced, interval, timeStamp;
  };
  const Want want[] = {{176, 144, 0, 40, 40},   {176, 144, 0, 33, 73},  {352, 576, 1, 40, 113},
                       {320, 240, 0, 40, 153}, {800, 600, 0, 40, 193}};
  for (size_t i = 0; i < 5; ++i) {
    const VideoFrameInfo& v = s.handOvers()[i].video;
    EXPECT_EQ(v.width, want[i].width) << i;
    EXPECT_EQ(v.height, want[i].height) << i;
    EXPECT_EQ(v.interlaced, want[i].interlaced) << i;
    EXPECT_EQ(v.fieldRebuild, want[i].interlaced) << i;
    EXPECT_EQ(v.frameIntervalMs, want[i].interval) << i;
    EXPECT_EQ(v.timeStampMs, want[i].timeStamp) << i;
  }
}

TEST(EsStreamParser, SkipVideoAndOversizedFrames) {
  H264 s;
  s.parser.SetSkipVideo(1);
  s.Feed(Cat({Sps(), kIdr, kP}));
  EXPECT_TRUE(s.handOvers().empty());
  s.parser.SetSkipVideo(0);
  s.Feed(Cat({kP, kEnd}));
  // The I frame went by while skipping: P frames wait for the next I.
  EXPECT_TRUE(s.handOvers().empty());

  // A frame that fits the input buffer but not behind a FrameHeader.
  H264 small(64);
  Bytes big = Cat({Sps(), Nal(0x65, Bytes(38, 0x5A))});
  ASSERT_LE(big.size() + kP.size(), 64u);
  ASSERT_GT(big.size() + FrameHeader::kSize, 64u);
  small.Feed(Cat({big, kP}));
  small.Feed(Cat({Sps(), kIdr, kEnd}));
  ASSERT_EQ(small.handOvers().size(), 2u);
  EXPECT_EQ(small.handOvers()[0].data, Framed(kP, false, 21));  // the latch was set by the dropped I
  EXPECT_EQ(small.handOvers()[0].video.frameNumber, 1u);
}

// A caller that feeds pieces of one size and, when refused, takes frames
// and tries once more: a frame that leaves no room for the piece is given
// up (a unit larger than the buffer, or a frame of many units), and the
// frames after it come out.
TEST(EsStreamParser, FrameThatLeavesNoRoomIsGivenUp) {
  const Bytes bigSlice = Nal(0x41, Bytes(300, 0x5A));
  Bytes manyUnits;
  for (int i = 0; i < 20; ++i) manyUnits = Cat({manyUnits, Nal(0x06, Bytes(20, 0x33))});
  const Bytes stream = Cat({Sps(), kIdr, kP, bigSlice, kP, manyUnits, kP, kIdr, kP, kEnd});
  for (size_t piece : {size_t(1), size_t(7), size_t(32), size_t(100)}) {
    SCOPED_TRACE(piece);
    H264 s(256);
    for (size_t at = 0; at < stream.size(); at += piece) {
      const uint32_t n = uint32_t(std::min(piece, stream.size() - at));
      if (s.parser.InputData(stream.data() + at, n) == NQ_ERR_BUFFER_FULL) {
        s.Drain();
        ASSERT_EQ(s.parser.InputData(stream.data() + at, n), NQ_OK) << at;
      }
      s.Drain();
    }
    std::vector<uint16_t> types;
    for (const HandOver& h : s.handOvers()) types.push_back(FrameHeader::Read(h.data.data()).frameType);
    EXPECT_EQ(types, std::vector<uint16_t>({FRAME_TYPE_I, FRAME_TYPE_P, FRAME_TYPE_P, FRAME_TYPE_P,
                                            FRAME_TYPE_I, FRAME_TYPE_P}));
    ASSERT_EQ(s.handOvers().size(), 6u);
    EXPECT_EQ(s.handOvers()[2].data, Framed(kP, false, 21));
    EXPECT_EQ(s.handOvers()[4].data, Framed(kIdr, true, 21));
  }
}

// ClearBuffer in the middle of a frame: the bytes after it that come before
// the next start code are one unit of the next frame; the latches stay.
TEST(EsStreamParser, ClearBufferKeepsTheLatches) {
  H264 s;
  s.Feed(Cat({Sps(), kIdr, Bytes(kP.begin(), kP.begin() + 6)}));
  ASSERT_EQ(s.handOvers().size(), 1u);
  EXPECT_EQ(s.parser.ClearBuffer(), NQ_OK);
  EXPECT_EQ(s.parser.dataEnd(), 0u);
  const Bytes tail = {0x11, 0x22, 0x33, 0x44, 0x55};
  s.Feed(Cat({tail, kP, kEnd}));
  ASSERT_EQ(s.handOvers().size(), 2u);
  EXPECT_EQ(s.handOvers()[1].data, Framed(Cat({tail, kP}), false, 21));
  EXPECT_EQ(s.handOvers()[1].video.frameNumber, 2u);

  Mpeg4 m;
  m.Feed(Cat({Vol(), Vop(0), Bytes{0, 0, 1, 0xB6, 0x50, 0x99}}));
  ASSERT_EQ(m.handOvers().size(), 1u);
  m.parser.ClearBuffer();
  m.Feed(Cat({tail, Vop(1), kVosEnd}));
  ASSERT_EQ(m.handOvers().size(), 2u);
  EXPECT_EQ(m.handOvers()[1].data, Framed(Cat({tail, Vop(1)}), false, 0));
}

TEST(Mpeg4EsParser, FramesEndWithTheirVop) {
  Mpeg4 s;
  const Bytes first = Cat({kVos, Vol(), kGov, Vop(0)});
  s.Feed(Cat({{0x12, 0x00}, first, Vop(1), Vop(2), Vop(3), kGov, Vop(1), kVosEnd}));
  ASSERT_EQ(s.handOvers().size(), 3u);
  EXPECT_EQ(s.handOvers()[0].data, Framed(first, true, 0));
  EXPECT_EQ(s.handOvers()[1].data, Framed(Vop(1), false, 0));
  EXPECT_EQ(s.handOvers()[2].data, Framed(Cat({kGov, Vop(1)}), false, 0));
  for (uint32_t i = 0; i < 3; ++i) {
    const VideoFrameInfo& v = s.handOvers()[i].video;
    EXPECT_EQ(v.frameNumber, i + 1);
    EXPECT_EQ(v.timeStampMs, 40 * (i + 1));
    EXPECT_EQ(v.width, 176u);
    EXPECT_EQ(v.height, 144u);
    EXPECT_EQ(v.interlaced, 0u);
    EXPECT_EQ(v.fieldRebuild, 0u);
    EXPECT_EQ(v.groupMode, i == 0 ? GROUP_MODE_KEY : GROUP_MODE_ANCHOR);
  }
}

TEST(Mpeg4EsParser, SequenceHeaderFields) {
  Mpeg4 s;
  const Bytes secondLayer = Vol(96, 96);
  // Before any VOL: size 0, 40 ms. Then rate 30000/1001 (29), a refused
  // size that is not a multiple of 4 (the rate is still taken), a VOL of a
  // second layer (00 00 01 21) that is not read.
  s.Feed(Cat({Vop(0), Vol(352, 288, 30000, 1001), Vop(1), Vol(178, 144, 50, 1), Vop(1),
              Vol(704, 576, 25, 0), Vop(0), Bytes{0, 0, 1, 0x21}, Bytes(secondLayer.begin() + 4, secondLayer.end()),
              Vop(1), kVosEnd}));
  ASSERT_EQ(s.handOvers().size(), 5u);
  struct Want {
    uint32_t width, height, interval;
  };
  const Want want[] = {{0, 0, 40}, {352, 288, 34}, {352, 288, 20}, {704, 576, 40}, {704, 576, 40}};
  for (size_t i = 0; i < 5; ++i) {
    const VideoFrameInfo& v = s.handOvers()[i].video;
    EXPECT_EQ(v.width, want[i].width) << i;
    EXPECT_EQ(v.height, want[i].height) << i;
    EXPECT_EQ(v.frameIntervalMs, want[i].interval) << i;
  }
}

TEST(Mpeg4EsParser, BAndSpriteVopsDropped) {
  Mpeg4 s;
  s.Feed(Cat({Vop(1), Vol(), Vop(2), Vop(0), Vop(2), Vop(3), Vop(1), kVosEnd}));
  ASSERT_EQ(s.handOvers().size(), 2u);
  EXPECT_EQ(s.handOvers()[0].data, Framed(Vop(0), true, 0));
  EXPECT_EQ(s.handOvers()[0].video.width, 176u);  // the VOL came with a dropped B-VOP
  EXPECT_EQ(s.handOvers()[1].data, Framed(Vop(1), false, 0));
}

// Whatever the chunks, the same frames: every chunk size up to 9 and random
// ones over a stream with start codes split in every way.
TEST(EsStreamParser, ChunkingDoesNotChangeTheFrames) {
  const Bytes h264 = Cat({{0, 0, 0}, Sps(), kPps, kIdr, kP, kB, {0, 0, 0, 0, 0}, kP, kAud, kIdr, kP, kEnd});
  const Bytes mpeg4 = Cat({{0, 0}, kVos, Vol(), Vop(0), Vop(1), Vop(2), {0, 0, 0}, Vop(1), kGov, Vop(0), kVosEnd});
  H264 whole;
  whole.Feed(h264);
  Mpeg4 wholeM;
  wholeM.Feed(mpeg4);
  ASSERT_EQ(whole.handOvers().size(), 5u);
  ASSERT_EQ(wholeM.handOvers().size(), 4u);
  for (size_t chunk = 1; chunk < 10; ++chunk) {
    H264 s;
    s.Feed(h264, chunk);
    EXPECT_EQ(s.handOvers(), whole.handOvers()) << chunk;
    Mpeg4 m;
    m.Feed(mpeg4, chunk);
    EXPECT_EQ(m.handOvers(), wholeM.handOvers()) << chunk;
  }
  std::mt19937 rng(5);
  for (int trial = 0; trial < 50; ++trial) {
    H264 s;
    Mpeg4 m;
    for (size_t at = 0; at < h264.size();) {
      size_t n = std::min<size_t>(1 + rng() % 12, h264.size() - at);
      s.Feed(Bytes(h264.begin() + at, h264.begin() + at + n));
      at += n;
    }
    for (size_t at = 0; at < mpeg4.size();) {
      size_t n = std::min<size_t>(1 + rng() % 12, mpeg4.size() - at);
      m.Feed(Bytes(mpeg4.begin() + at, mpeg4.begin() + at + n));
      at += n;
    }
    EXPECT_EQ(s.handOvers(), whole.handOvers());
    EXPECT_EQ(m.handOvers(), wholeM.handOvers());
  }
}

// Before the first start code only what a start code could still begin in
// is kept: a 4-byte start code split after its first byte is found.
TEST(EsStreamParser, FirstStartCodeAcrossChunks) {
  H264 s;
  s.Feed(Bytes(100, 0x77));
  EXPECT_EQ(s.parser.dataEnd(), 4u);
  EXPECT_EQ(s.parser.synced(), 0u);
  s.Feed({0x77, 0x00});
  s.Feed({0x00, 0x00, 0x01});
  const Bytes sps = Sps();
  s.Feed(Cat({Bytes(sps.begin() + 4, sps.end()), kIdr, kEnd}));
  ASSERT_EQ(s.handOvers().size(), 1u);
  EXPECT_EQ(s.handOvers()[0].video.width, 176u);

  Mpeg4 m;
  m.Feed(Bytes(100, 0x77));
  EXPECT_EQ(m.parser.dataEnd(), 3u);
  m.Feed({0x00});
  m.Feed({0x00, 0x01});
  const Bytes vol = Vol();
  m.Feed(Cat({Bytes(vol.begin() + 3, vol.end()), Vop(0), kVosEnd}));
  ASSERT_EQ(m.handOvers().size(), 1u);
  EXPECT_EQ(m.handOvers()[0].video.width, 176u);
}

}  // namespace
}  // namespace nqmvr
