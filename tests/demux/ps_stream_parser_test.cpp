// The program-stream parser through a handle with recording adapters: what
// it hands over, with which records, for streams written unit by unit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "demux/ps_stream_parser.h"
#include "nqmvr.h"
#include "platform/trace.h"
#include "support/group_stream_writer.h"
#include "support/ps_stream_writer.h"
#include "support/recording_adapters.h"
#include "support/video_header_writer.h"

namespace nqmvr::test {
namespace {

std::vector<std::string>* g_traces = nullptr;
void CaptureTrace(const char* message) {
  if (g_traces) g_traces->push_back(message);
}

struct TraceCapture {
  std::vector<std::string> lines;
  TraceCapture() {
    g_traces = &lines;
    platform::SetTraceSinkForTesting(CaptureTrace);
  }
  ~TraceCapture() {
    platform::SetTraceSinkForTesting(nullptr);
    g_traces = nullptr;
  }
  bool Saw(const std::string& line) const { return std::find(lines.begin(), lines.end(), line) != lines.end(); }
};

const char kMark[2] = {'N', 'Q'};
const char kWrongMark[2] = {'N', 'R'};

// A stream written unit by unit.
class Ps {
 public:
  Ps& Pack(std::optional<uint32_t> frameNumber = {}) {
    return Raw(PsPackHeader(0, frameNumber ? PsFrameNumberStuffing(*frameNumber) : Bytes{}));
  }
  Ps& Map(const Bytes& program, const Bytes& video = {}, const Bytes& audio = {}, uint8_t videoType = 0x1B,
          uint8_t audioType = 0x90) {
    return Raw(PsStreamMap(program, {{videoType, 0xE0, video}, {audioType, 0xC0, audio}}));
  }
  // The maker's map: mark, date-time and video descriptor.
  Ps& MarkedMap(const PsVideoDescriptor& v = {}, uint8_t videoType = 0x1B, uint8_t audioType = 0x90,
                const Bytes& audio = {}) {
    return Map(DateTimeDescriptor({}, kMark), PsVideoDescriptorBytes(v), audio, videoType, audioType);
  }
  Ps& Video(const Bytes& payload, PesOptions o) { return Raw(PsPes(0xE0, payload, o)); }
  Ps& Audio(const Bytes& payload, PesOptions o) { return Raw(PsPes(0xC0, payload, o)); }
  // Marked PES: a whole frame (flag byte 0) with a PTS.
  Ps& MarkedVideo(const Bytes& payload, uint64_t pts, bool priority = true) {
    return Video(payload, {.pts = pts, .priority = priority, .flagByte = 0});
  }
  Ps& MarkedAudio(const Bytes& payload, uint64_t pts) { return Audio(payload, {.pts = pts, .flagByte = 0}); }
  Ps& Raw(const Bytes& b) {
    bytes.insert(bytes.end(), b.begin(), b.end());
    return *this;
  }
  Bytes bytes;
};

Bytes Filler(size_t n, uint8_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = uint8_t(seed + i * 13);
  return b;
}

// Slices behind a 4-byte start code: nal header, then first_mb_in_slice 0
// and slice_type (P 0, B 1, I 2), then filler bits.
Bytes Slice(uint8_t nalHeader, uint32_t sliceType) {
  static const uint8_t kFirstBytes[3] = {0xC0, 0xA0, 0xB0};  // "1" "1", "1" "010", "1" "011"
  Bytes b = {0, 0, 0, 1, nalHeader, kFirstBytes[sliceType], 0x55, 0xAA, 0x12};
  return b;
}

struct Outcome {
  std::vector<HandOver> handOvers;
  std::vector<std::string> traces;
};

NewMediaHeader DefaultHeader() {
  return NewMediaHeader{.systemFormat = SYSTEM_PROGRAM, .videoFormat = VIDEO_H264_VARIANT,
                        .audioFormat = AUDIO_G711_ALAW, .audioChannels = 2, .audioSampleRate = 32000,
                        .audioBitRate = 64000};
}

// Feeds `stream` in pieces of `chunk` bytes (0: whole), taking frames out.
Outcome Feed(const Bytes& stream, size_t chunk = 0, const NewMediaHeader& h = DefaultHeader(),
             uint32_t bufferSize = 0) {
  Outcome run;
  TraceCapture traces;
  RecordingComponents rec;
  const MediaHeaderBytes header = MakeMediaHeader(h);
  NQ_MVR_Handle* handle = nullptr;
  EXPECT_EQ(NQ_MVR_CreateHandle(header.data(), 0, bufferSize, &handle), 1);
  if (!handle) return run;
  const size_t step = chunk ? chunk : std::max<size_t>(stream.size(), 1);
  for (size_t at = 0; at < stream.size(); at += step) {
    EXPECT_EQ(NQ_MVR_InputData(handle, stream.data() + at, uint32_t(std::min(step, stream.size() - at))), 1);
    DecodedFrame f;
    while (NQ_MVR_GetOneFrame(handle, &f) == 1) {
    }
  }
  NQ_MVR_DestroyHandle(handle);
  run.handOvers = rec.log().handOvers;
  run.traces = traces.lines;
  return run;
}

// The FrameHeader a parser builds, then the payload.
Bytes Framed(uint16_t frameType, const Bytes& payload, uint32_t encoderFlags = 21) {
  Bytes b(FrameHeader::kSize);
  MakeBuiltFrameHeader(frameType, encoderFlags, uint32_t(payload.size())).Write(b.data());
  b.insert(b.end(), payload.begin(), payload.end());
  return b;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// ---- packs, maps and descriptors ----

TEST(PsStreamParser, SixStuffingBytesCarryTheFrameNumber) {
  const Bytes i = Filler(40, 1), p = Filler(30, 2);
  Ps s;
  s.Raw(PsPackHeader(0, {0xFF, 0xFF, 0x00, 0x00, 0x01, 0x2C})).MarkedMap().MarkedVideo(i, 9000);
  // Five stuffing bytes leave the number alone.
  s.Raw(PsPackHeader(0, {0xFF, 0xFF, 0x00, 0x00, 0x07})).MarkedVideo(p, 12600);
  s.Pack().MarkedAudio(Filler(320, 3), 12600);
  const Outcome r = Feed(s.bytes);
  ASSERT_EQ(r.handOvers.size(), 3u);
  EXPECT_EQ(r.handOvers[0].video.frameNumber, 300u);
  EXPECT_EQ(r.handOvers[0].video.groupMode, GROUP_MODE_KEY);
  EXPECT_EQ(r.handOvers[0].data, Framed(FRAME_TYPE_I, i));
  EXPECT_EQ(r.handOvers[1].video.frameNumber, 300u);
  EXPECT_EQ(r.handOvers[1].video.groupMode, GROUP_MODE_ANCHOR);
  EXPECT_EQ(r.handOvers[1].data, Framed(FRAME_TYPE_P, p));
  EXPECT_EQ(r.handOvers[1].video.timeStampMs, 12600u / 90);
  EXPECT_EQ(r.handOvers[2].kind, 0);
}

TEST(PsStreamParser, DateTimeDescriptorSetsTheWallClock) {
  for (bool bit5 : {false, true}) {
    Bytes d = DateTimeDescriptor({}, kMark);
    const Bytes expectedBytes = {9, 0x3E, 0xA3, 0x73, 0xC9, 0x60};
    ASSERT_EQ(Bytes(d.begin() + 6, d.end()), expectedBytes);
    if (bit5) d[10] |= 0x20;
    Ps s;
    s.Pack(1).Map(d, PsVideoDescriptorBytes({})).MarkedVideo(Filler(30, 1), 900).Pack().MarkedAudio(Filler(8, 2), 900);
    const Outcome r = Feed(s.bytes);
    ASSERT_EQ(r.handOvers.size(), 2u);
    for (const HandOver& h : r.handOvers) {
      const AudioFrameInfo& a = h.audio;
      const VideoFrameInfo& v = h.video;
      const uint32_t got[7] = {h.kind ? v.year : a.year,     h.kind ? v.month : a.month,
                               h.kind ? v.day : a.day,       h.kind ? v.hour : a.hour,
                               h.kind ? v.minute : a.minute, h.kind ? v.second : a.second,
                               h.kind ? v.millisecond : a.millisecond};
      const uint32_t want[7] = {2009, 3, 29, 8, 55, 15, 300};
      EXPECT_TRUE(std::equal(got, got + 7, want)) << "kind " << h.kind;
    }
  }
}

struct DescriptorCase {
  const char* name;
  PsVideoDescriptor video;
  std::optional<std::pair<uint16_t, uint16_t>> clip;
  uint32_t width, height, intervalMs;
  const char* trace;  // or null
};

TEST(PsStreamParser, VideoAndClippingDescriptorsWithTheirChecks) {
  const DescriptorCase cases[] = {
      {"plain", {704, 576, false, 0, 7200}, {}, 704, 576, 80, nullptr},
      {"zero duration", {704, 576, false, 0, 0}, {}, 704, 576, 40, "Morvane: frame duration is not correct!\n"},
      {"long duration", {704, 576, false, 0, 1440001}, {}, 704, 576, 40,
       "Morvane: frame duration is not correct!\n"},
      {"narrow", {90, 576, false, 0, 3600}, {}, 90, 576, 40, "Morvane: picture width is not correct!\n"},
      {"tall", {704, 1201, false, 0, 3600}, {}, 704, 1201, 40, "Morvane: picture height is not correct!\n"},
      {"clipped", {704, 576, false, 0, 3600}, std::pair<uint16_t, uint16_t>{700, 570}, 700, 570, 40, nullptr},
      {"clip too wide", {704, 576, false, 0, 3600}, std::pair<uint16_t, uint16_t>{720, 570}, 704, 570, 40,
       "Morvane: clipped picture width is not correct!\n"},
      {"clip height 0", {704, 576, false, 0, 3600}, std::pair<uint16_t, uint16_t>{700, 0}, 700, 576, 40,
       "Morvane: clipped picture height is not correct!\n"},
  };
  for (const DescriptorCase& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes video = PsVideoDescriptorBytes(c.video);
    if (c.clip) video = Concat({video, PsClipDescriptor(c.clip->first, c.clip->second)});
    Ps s;
    s.Pack(1).Map(PsMarkDescriptor(kMark), video).MarkedVideo(Filler(30, 1), 900).Pack().MarkedAudio(Filler(8, 2), 900);
    const Outcome r = Feed(s.bytes);
    ASSERT_EQ(r.handOvers.size(), 2u);
    EXPECT_EQ(r.handOvers[0].video.width, c.width);
    EXPECT_EQ(r.handOvers[0].video.height, c.height);
    EXPECT_EQ(r.handOvers[0].video.frameIntervalMs, c.intervalMs);
    if (c.trace) EXPECT_NE(std::find(r.traces.begin(), r.traces.end(), c.trace), r.traces.end());
    else EXPECT_TRUE(r.traces.empty());
  }
}

// A later 0x42 clears the clipping of the one before.
TEST(PsStreamParser, VideoDescriptorClearsAnEarlierClipping) {
  Ps s;
  const Bytes video = PsVideoDescriptorBytes({704, 576, false, 0, 3600});
  s.Pack(1).Map(PsMarkDescriptor(kMark), Concat({video, PsClipDescriptor(700, 570)})).MarkedVideo(Filler(30, 1), 900);
  s.Pack(2).Map(PsMarkDescriptor(kMark), video).MarkedVideo(Filler(30, 2), 4500).Pack().MarkedAudio(Filler(8, 2), 900);
  const Outcome r = Feed(s.bytes);
  ASSERT_EQ(r.handOvers.size(), 3u);
  EXPECT_EQ(r.handOvers[0].video.width, 700u);
  EXPECT_EQ(r.handOvers[1].video.width, 704u);
  EXPECT_EQ(r.handOvers[1].video.height, 576u);
}

TEST(PsStreamParser, PesAheadOfTheFirstMapIsSkipped) {
  Ps s;
  s.Pack(1).MarkedVideo(Filler(50, 9), 100).MarkedAudio(Filler(20, 8), 100);
  s.Pack(2).MarkedMap().MarkedVideo(Filler(30, 1), 900).Pack().MarkedAudio(Filler(8, 2), 900);
  const Outcome r = Feed(s.bytes);
  ASSERT_EQ(r.handOvers.size(), 2u);
  EXPECT_EQ(r.handOvers[0].data, Framed(FRAME_TYPE_I, Filler(30, 1)));
  EXPECT_EQ(r.handOvers[0].video.frameNumber, 2u);
}

// Maps whose lengths don't add up are refused; the parser goes on at the
// next pack, and the PES behind a refused first map are skipped.
TEST(PsStreamParser, MalformedMapsAreRefused) {
  const Bytes good =
      PsStreamMap(PsMarkDescriptor(kMark), {{0x1B, 0xE0, PsVideoDescriptorBytes({})}, {0x90, 0xC0, {}}});
  struct Case {
    const char* name;
    Bytes map;
  };
  std::vector<Case> cases;
  auto withLength = [](Bytes m, uint32_t length) {
    m[4] = uint8_t(length >> 8);
    m[5] = uint8_t(length);
    return m;
  };
  {
    Bytes m = good;
    m.resize(1025 + 6, 0xFF);
    cases.push_back({"length 1025", withLength(m, 1025)});
  }
  // L below the fixed part: the info and map lengths would lie past the map.
  cases.push_back({"length 4", {0, 0, 1, 0xBC, 0, 4, 0x80, 0x01, 0, 0}});
  {
    // Program info that reaches the elementary-stream map length.
    Bytes m = {0, 0, 1, 0xBC, 0, 10, 0x80, 0x01, 0, 6, 0, 0, 0, 0, 0, 0};
    cases.push_back({"info length L - 4", m});
  }
  {
    Bytes m = good;
    m[9] = 0xF0;  // info length far past the map
    cases.push_back({"info length large", m});
  }
  {
    Bytes m = good;
    m[11] = 19;  // the 0x41 descriptor's length byte: one past the info loop
    cases.push_back({"descriptor past its loop", m});
  }
  {
    Bytes m = good;
    const size_t entry = 12 + PsMarkDescriptor(kMark).size();
    m[entry + 2] = 0x7F;  // elementary_stream_info_length
    cases.push_back({"entry past the map", m});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Ps s;
    s.Pack(1).Raw(c.map).MarkedVideo(Filler(30, 1), 900).Pack().MarkedAudio(Filler(8, 2), 900);
    EXPECT_TRUE(Feed(s.bytes).handOvers.empty());
    // The next pack starts over.
    s.Pack(2).Raw(good).MarkedVideo(Filler(30, 2), 4500).Pack().MarkedAudio(Filler(8, 3), 4500);
    const Outcome r = Feed(s.bytes);
    ASSERT_EQ(r.handOvers.size(), 2u);
    EXPECT_EQ(r.handOvers[0].data, Framed(FRAME_TYPE_I, Filler(30, 2)));
  }
}

// ---- PES ----

// PES too short for the header they announce are refused before their
// flags or PTS are read; the frame being collected goes with them.
TEST(PsStreamParser, ShortPesAreRefusedBeforeTheirHeaderIsRead) {
  struct Case {
    const char* name;
    Bytes pes;
  };
  const Case cases[] = {
      {"length 0", {0, 0, 1, 0xE0, 0, 0}},
      {"length 2", {0, 0, 1, 0xE0, 0, 2, 0x88, 0x80}},
      {"PTS in 3 bytes", {0, 0, 1, 0xE0, 0, 3, 0x88, 0x80, 0}},
      {"PTS with header length 0", {0, 0, 1, 0xE0, 0, 8, 0x88, 0x80, 0, 0x21, 0, 1, 0, 1}},
      {"PTS with header length 4", {0, 0, 1, 0xE0, 0, 8, 0x88, 0x80, 4, 0x21, 0, 1, 0, 1}},
  };
  const Bytes a = Concat({Slice(0x65, 2), Filler(20, 1)}), b = Concat({Slice(0x41, 0), Filler(20, 2)});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Ps s;
    s.Pack().Map({}).Video(a, {.pts = 900}).Raw(c.pes);
    s.Pack().Video(b, {.pts = 4500}).Pack().Audio(Filler(8, 3), {.pts = 4500});
    const Outcome r = Feed(s.bytes);
    // Frame a is dropped with the refused PES; b is handed over whole.
    ASSERT_EQ(r.handOvers.size(), 1u);
    EXPECT_EQ(r.handOvers[0].data, Framed(FRAME_TYPE_P, b));
  }
}

// Marked streams: a PES with the held frame's PTS and kind goes on with it;
// one with another PTS hands the held frame over and is read again.
TEST(PsStreamParser, HeldFrameGoesOnOrIsReleased) {
  Ps s;
  s.Pack(5).MarkedMap().MarkedVideo(Filler(30, 1), 900);
  s.Video(Filler(10, 2), {.pts = 900, .priority = true, .flagByte = 0});  // same frame
  s.Video(Filler(10, 3), {.pts = 900, .priority = true, .flagByte = 2});  // bit 1: goes on too
  s.Pack(6).MarkedVideo(Filler(20, 4), 4500);                             // releases
  s.Pack().MarkedAudio(Filler(8, 5), 4500);
  const Outcome r = Feed(s.bytes);
  ASSERT_EQ(r.handOvers.size(), 3u);
  EXPECT_EQ(r.handOvers[0].data, Framed(FRAME_TYPE_I, Concat({Filler(30, 1), Filler(10, 2), Filler(10, 3)})));
  EXPECT_EQ(r.handOvers[1].data, Framed(FRAME_TYPE_P, Filler(20, 4)));
  EXPECT_EQ(r.handOvers[1].video.frameNumber, 6u);
}

TEST(PsStreamParser, MarkedFrameOverSeveralPes) {
  Ps s;
  s.Pack(5).MarkedMap();
  s.Video(Filler(30, 1), {.pts = 900, .priority = true, .flagByte = 1});
  s.Video(Filler(30, 2), {.priority = true, .flagByte = 3});
  s.Video(Filler(5, 3), {.priority = true, .flagByte = 2});
  s.Pack().MarkedAudio(Filler(8, 5), 900);
  const Outcome r = Feed(s.bytes);
  ASSERT_EQ(r.handOvers.size(), 2u);
  EXPECT_EQ(r.handOvers[0].data, Framed(FRAME_TYPE_I, Concat({Filler(30, 1), Filler(30, 2), Filler(5, 3)})));
}

// ---- grouping ----

TEST(PsStreamParser, AnchorAndItsBFramesGoOverAsOneGroup) {
  for (uint8_t bFrames : {1, 2}) {
    SCOPED_TRACE(int(bFrames));
    Ps s;
    s.Pack(0).MarkedMap({176, 144, false, bFrames, 3600}).MarkedVideo(Filler(30, 1), 9000);
    const uint64_t pPts = 9000 + 3600 * (bFrames + 1);
    s.Pack(bFrames + 1).MarkedVideo(Filler(25, 2), pPts);
    for (uint8_t k = 0; k < bFrames; ++k) s.Pack(k + 1).MarkedVideo(Filler(20, uint8_t(3 + k)), 9000 + 3600 * (k + 1), false);
    s.Pack().MarkedAudio(Filler(8, 9), 9000);
    const Outcome r = Feed(s.bytes);
    ASSERT_EQ(r.handOvers.size(), 3u);
    const VideoFrameInfo& v = r.handOvers[1].video;
    Bytes expected = Framed(FRAME_TYPE_P, Filler(25, 2));
    for (uint8_t k = 0; k < bFrames; ++k) expected = Concat({expected, Framed(FRAME_TYPE_B, Filler(20, uint8_t(3 + k)))});
    EXPECT_EQ(r.handOvers[1].data, expected);
    EXPECT_EQ(v.groupMode, bFrames == 2 ? GROUP_MODE_ANCHOR_2B : GROUP_MODE_ANCHOR_1B);
    EXPECT_EQ(v.blockCount, 1u + bFrames);
    // The group's time is that of its first B frame (pictures come B first).
    EXPECT_EQ(v.timeStampMs, (9000u + 3600) / 45 / 2);
    EXPECT_EQ(v.frameNumber, bFrames);  // the last frame's
    EXPECT_EQ(v.variant, VIDEO_H264_VARIANT);
  }
}

TEST(PsStreamParser, AudioBetweenAnAnchorAndItsBFramesDiscardsTheGroup) {
  Ps s;
  s.Pack(0).MarkedMap({176, 144, false, 2, 3600}).MarkedVideo(Filler(30, 1), 9000);
  s.Pack(3).MarkedVideo(Filler(25, 2), 19800).Pack().MarkedAudio(Filler(8, 9), 9000);
  s.Pack(1).MarkedVideo(Filler(20, 3), 12600, false).Pack(2).MarkedVideo(Filler(20, 4), 16200, false);
  s.Pack().MarkedAudio(Filler(8, 10), 12600);
  const Outcome r = Feed(s.bytes);
  ASSERT_EQ(r.handOvers.size(), 3u);
  EXPECT_EQ(r.handOvers[0].kind, 1);
  EXPECT_EQ(r.handOvers[1].kind, 0);
  EXPECT_EQ(r.handOvers[1].data, Filler(8, 9));
  EXPECT_EQ(r.handOvers[2].kind, 0);
}

// A video PES right behind an audio PES, with no pack between, keeps the
// audio kind: it still gets the room for its FrameHeader and never goes to
// the audio adapter.
TEST(PsStreamParser, VideoRightBehindAudioKeepsItsPayload) {
  const Bytes p = Concat({Slice(0x41, 0), Filler(30, 2)});
  {
    Ps s;  // plain: typed from the slice
    s.Pack().Map({}).Video(Concat({Slice(0x65, 2), Filler(20, 1)}), {.pts = 900}).Audio(Filler(8, 5), {.pts = 900});
    s.Video(p, {.pts = 4500, .priority = true}).Pack().Audio(Filler(8, 6), {.pts = 4500});
    const Outcome r = Feed(s.bytes);
    ASSERT_EQ(r.handOvers.size(), 3u);
    EXPECT_EQ(r.handOvers[2].data, Framed(FRAME_TYPE_P, p));
  }
  {
    Ps s;  // marked: neither audio nor a P frame
    s.Pack(0).MarkedMap().MarkedVideo(Filler(20, 1), 900).Pack().MarkedAudio(Filler(8, 5), 900);
    s.MarkedVideo(Filler(30, 2), 4500).Pack().MarkedAudio(Filler(8, 6), 4500);
    const Outcome r = Feed(s.bytes);
    ASSERT_EQ(r.handOvers.size(), 3u);
    for (size_t k : {1, 2}) {
      EXPECT_EQ(r.handOvers[k].kind, 0);
      EXPECT_EQ(r.handOvers[k].data.size(), 8u);
    }
  }
}

// Stream type 0xB1: the FrameHeader replaces the frame's first 20 bytes; a
// shorter frame is dropped.
TEST(PsStreamParser, StreamType0xB1FramesShorterThanAHeaderAreDropped) {
  Ps s;
  s.Pack(0).MarkedMap({}, 0xB1).MarkedVideo(Filler(19, 1), 900).MarkedVideo(Filler(26, 2), 4500);
  const Outcome r = Feed(s.bytes);
  ASSERT_EQ(r.handOvers.size(), 1u);
  Bytes expected = Filler(26, 2);
  MakeBuiltFrameHeader(FRAME_TYPE_I, 0, 6).Write(expected.data());
  EXPECT_EQ(r.handOvers[0].data, expected);
}

TEST(PsStreamParser, StreamType0xB0FramesBringTheirOwnHeader) {
  const Bytes good = Framed(FRAME_TYPE_P, Filler(10, 1), 5);
  Bytes bad = good;
  bad[16] = 11;  // payloadLength past the frame
  Ps s;
  s.Pack(0).MarkedMap({}, 0xB0).MarkedVideo(good, 900).Pack(1).MarkedVideo(bad, 4500).Pack(2).MarkedVideo(good, 8100);
  const Outcome r = Feed(s.bytes);
  ASSERT_EQ(r.handOvers.size(), 2u);
  EXPECT_EQ(r.handOvers[0].data, good);
  EXPECT_EQ(r.handOvers[1].video.frameNumber, 2u);
}

// ---- audio ----

TEST(PsStreamParser, MarkedAudioBlockLengthNeverPassesTheFrame) {
  for (uint16_t declared : {uint16_t(200), uint16_t(320), uint16_t(400)}) {
    Ps s;
    PsAudioDescriptor a;
    a.blockLength = declared;
    s.Pack(0).MarkedMap({}, 0x1B, 0x91, PsAudioDescriptorBytes(a)).MarkedAudio(Filler(320, 1), 900);
    const Outcome r = Feed(s.bytes);
    ASSERT_EQ(r.handOvers.size(), 1u);
    EXPECT_EQ(r.handOvers[0].audio.blockLength, std::min<uint32_t>(declared, 320));
    EXPECT_EQ(r.handOvers[0].audio.lawFlag, 0u);
    EXPECT_EQ(r.handOvers[0].audio.bitRate, 64000u);
  }
}

TEST(PsStreamParser, PlainAudioTakesTheHeaderOrTheLaw) {
  struct Case {
    uint8_t type;
    uint32_t channels, sampleRate, lawFlag;
  };
  const Case cases[] = {{0x03, 2, 32000, 0}, {0x04, 2, 32000, 0}, {0x90, 1, 8000, 1}, {0x91, 1, 8000, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.type));
    Ps s;
    s.Pack().Map({}, {}, {}, 0x1B, c.type).Audio(Filler(100, 1), {.pts = 900}).Audio(Filler(44, 2), {});
    s.Audio(Filler(10, 3), {.pts = 4500});
    const Outcome r = Feed(s.bytes);
    ASSERT_EQ(r.handOvers.size(), 1u);
    const AudioFrameInfo& a = r.handOvers[0].audio;
    EXPECT_EQ(r.handOvers[0].data, Concat({Filler(100, 1), Filler(44, 2)}));
    EXPECT_EQ(a.channels, c.channels);
    EXPECT_EQ(a.sampleRate, c.sampleRate);
    EXPECT_EQ(a.lawFlag, c.lawFlag);
    EXPECT_EQ(a.blockLength, 144u);
    EXPECT_EQ(a.timeStampMs, 10u);
  }
}

// ---- plain video ----

TEST(PsStreamParser, PlainFramesAreDelimitedByPtsAndTypedFromTheBitstream) {
  const Bytes sps = WriteSpsUnit({.widthMbs = 22, .heightMapUnits = 18});
  const Bytes i = Concat({sps, Slice(0x65, 2)});
  const Bytes p1 = Slice(0x41, 0), p2 = Filler(7, 1), b = Slice(0x01, 1);
  const Bytes aud = {0, 0, 0, 1, 0x09, 0xF0};
  Ps s;
  s.Pack().Map({}).Video(i, {.pts = 900});
  s.Pack().Video(p1, {.pts = 4500}).Video(p2, {}).Pack().Video(Filler(4, 2), {});  // one frame of three PES
  s.Pack().Video(b, {.pts = 8100});                                             // B: dropped
  s.Pack().Video(Concat({aud, p1}), {.pts = 11700});                            // delimiter first
  s.Pack().Audio(Filler(8, 3), {.pts = 11700});
  const Outcome r = Feed(s.bytes);
  ASSERT_EQ(r.handOvers.size(), 3u);
  EXPECT_EQ(r.handOvers[0].data, Framed(FRAME_TYPE_I, i));
  EXPECT_EQ(r.handOvers[0].video.groupMode, GROUP_MODE_KEY);
  EXPECT_EQ(r.handOvers[0].video.width, 352u);
  EXPECT_EQ(r.handOvers[0].video.height, 288u);
  EXPECT_EQ(r.handOvers[0].video.frameIntervalMs, 40u);
  EXPECT_EQ(r.handOvers[0].video.frameNumber, 1u);  // counted
  EXPECT_EQ(r.handOvers[1].data, Framed(FRAME_TYPE_P, Concat({p1, p2, Filler(4, 2)})));
  EXPECT_EQ(r.handOvers[1].video.frameNumber, 2u);
  EXPECT_EQ(r.handOvers[1].video.width, 352u);
  EXPECT_EQ(r.handOvers[2].data, Framed(FRAME_TYPE_P, Concat({aud, p1})));
  EXPECT_EQ(r.handOvers[2].video.frameNumber, 4u);
  EXPECT_EQ(r.handOvers[2].video.timeStampMs, 11700u / 90);
}

TEST(PsStreamParser, PlainMpeg4FramesAreTypedFromTheVop) {
  const Bytes vol = WriteVol({.width = 320, .height = 240});
  const Bytes iVop = {0, 0, 1, 0xB6, 0x10, 0x20}, pVop = {0, 0, 1, 0xB6, 0x50, 0x20};
  const Bytes sprite = {0, 0, 1, 0xB6, 0xD0, 0x20};
  Ps s;
  s.Pack().Map({}, {}, {}, 0x10).Video(Concat({vol, iVop}), {.pts = 900}).Video(pVop, {.pts = 4500});
  s.Video(sprite, {.pts = 8100}).Audio(Filler(8, 3), {.pts = 8100});
  const NewMediaHeader h{.systemFormat = SYSTEM_PROGRAM, .videoFormat = VIDEO_MPEG4, .audioFormat = AUDIO_G711_ALAW};
  const Outcome r = Feed(s.bytes, 0, h);
  ASSERT_EQ(r.handOvers.size(), 2u);
  EXPECT_EQ(r.handOvers[0].data, Framed(FRAME_TYPE_I, Concat({vol, iVop}), 0));
  EXPECT_EQ(r.handOvers[0].video.width, 320u);
  EXPECT_EQ(r.handOvers[0].video.groupMode, GROUP_MODE_KEY);
  EXPECT_EQ(r.handOvers[1].data, Framed(FRAME_TYPE_P, pVop, 0));
  EXPECT_EQ(r.handOvers[1].video.variant, 0u);
}

TEST(PsStreamParser, WrongCompanyMarkReadsTheStreamAsPlain) {
  const Bytes i = Concat({WriteSpsUnit({}), Slice(0x65, 2)});
  Ps s;
  s.Pack(40).Map(DateTimeDescriptor({}, kWrongMark), PsVideoDescriptorBytes({704, 576, false, 2, 3600}));
  s.MarkedVideo(i, 900).Pack(41).MarkedVideo(Slice(0x41, 0), 4500).Pack().MarkedAudio(Filler(8, 2), 4500);
  const Outcome r = Feed(s.bytes);
  ASSERT_EQ(r.handOvers.size(), 2u);
  EXPECT_EQ(r.handOvers[0].video.frameNumber, 41u);  // the pack's, counted on
  EXPECT_EQ(r.handOvers[0].video.width, 176u);     // from the SPS
  EXPECT_EQ(r.handOvers[1].data, Framed(FRAME_TYPE_P, Slice(0x41, 0)));
  EXPECT_NE(std::find(r.traces.begin(), r.traces.end(), "Morvane: company mark is not correct!\n"), r.traces.end());
}

// ---- input handling ----

Bytes MixedStream() {
  Ps s;
  s.Pack(0).MarkedMap({176, 144, false, 1, 3600}).MarkedVideo(Filler(3000, 1), 9000);
  s.Pack().MarkedAudio(Filler(320, 2), 9000);
  s.Pack(2).Video(Filler(2500, 3), {.pts = 16200, .priority = true, .flagByte = 1});
  s.Video(Filler(900, 4), {.priority = true, .flagByte = 2});
  s.Pack(1).MarkedVideo(Filler(1500, 5), 12600, false);
  s.Pack().MarkedAudio(Filler(320, 6), 12600);
  return s.bytes;
}

TEST(PsStreamParser, ChunkSizeDoesNotChangeTheHandOvers) {
  const Bytes stream = MixedStream();
  const Outcome whole = Feed(stream);
  ASSERT_EQ(whole.handOvers.size(), 4u);
  for (size_t chunk : {size_t(1), size_t(7), size_t(2048)}) EXPECT_EQ(Feed(stream, chunk).handOvers, whole.handOvers) << chunk;
}

TEST(PsStreamParser, JunkBetweenPacksIsSkipped) {
  const Bytes stream = MixedStream();
  const Outcome clean = Feed(stream);
  // Junk behind the first audio frame, where nothing is being collected,
  // with start codes in it that are not packs (one announcing a long unit).
  Ps s;
  s.Pack(0).MarkedMap({176, 144, false, 1, 3600}).MarkedVideo(Filler(3000, 1), 9000);
  s.Pack().MarkedAudio(Filler(320, 2), 9000);
  s.Raw({0, 0, 1, 0xBA, 0x00, 0x12, 0, 0, 1, 0xB3, 0xFF, 0x00, 0x00, 0x00, 0x01, 0x77, 0x42});
  s.Raw(Bytes(stream.begin() + ptrdiff_t(s.bytes.size() - 17), stream.end()));
  for (size_t chunk : {size_t(1), size_t(7), size_t(2048), size_t(0)}) {
    const Outcome o = Feed(s.bytes, chunk);
    EXPECT_EQ(o.handOvers, clean.handOvers) << chunk;
  }
}

// A unit longer than the whole input buffer can never be read: it is
// refused (and the parser goes on at the next pack) instead of waiting for
// bytes that cannot be taken.
TEST(PsStreamParser, UnitLongerThanTheBufferIsRefused) {
  Ps s;
  s.Pack(0).MarkedMap().MarkedVideo(Filler(3000, 1), 900).Pack().MarkedAudio(Filler(320, 2), 900);
  s.Pack(1).MarkedVideo(Filler(5000, 3), 4500);
  s.Pack(2).MarkedVideo(Filler(100, 4), 8100).Pack().MarkedAudio(Filler(320, 5), 8100);
  for (size_t chunk : {size_t(7), size_t(1000)}) {
    const Outcome r = Feed(s.bytes, chunk, DefaultHeader(), 4096);
    ASSERT_EQ(r.handOvers.size(), 4u) << chunk;
    EXPECT_EQ(r.handOvers[0].data, Framed(FRAME_TYPE_I, Filler(3000, 1)));
    EXPECT_EQ(r.handOvers[2].data, Framed(FRAME_TYPE_P, Filler(100, 4)));
  }
}

TEST(PsStreamParser, ClearBufferForgetsTheHeldFrame) {
  RecordingComponents rec;
  const MediaHeaderBytes header = MakeMediaHeader(DefaultHeader());
  NQ_MVR_Handle* h = nullptr;
  ASSERT_EQ(NQ_MVR_CreateHandle(header.data(), 0, 0, &h), 1);
  Ps a;
  a.Pack(0).MarkedMap().MarkedVideo(Filler(30, 1), 900);
  ASSERT_EQ(NQ_MVR_InputData(h, a.bytes.data(), uint32_t(a.bytes.size())), 1);
  DecodedFrame f;
  EXPECT_EQ(NQ_MVR_GetOneFrame(h, &f), 0);
  ASSERT_EQ(NQ_MVR_ClearBuffer(h), 1);
  Ps b;
  b.Pack(1).MarkedVideo(Filler(20, 2), 4500).Pack().MarkedAudio(Filler(8, 3), 4500);
  ASSERT_EQ(NQ_MVR_InputData(h, b.bytes.data(), uint32_t(b.bytes.size())), 1);
  while (NQ_MVR_GetOneFrame(h, &f) == 1) {
  }
  uint32_t error = 0;
  EXPECT_EQ(NQ_MVR_GetLastError(h, &error), 1);
  EXPECT_EQ(error, 11u);
  EXPECT_EQ(NQ_MVR_SetSecretKey(h, 1, Filler(16, 0).data(), 128), 0);
  EXPECT_EQ(NQ_MVR_GetLastError(h, &error), 1);
  EXPECT_EQ(error, 6u);
  NQ_MVR_DestroyHandle(h);
  ASSERT_EQ(rec.log().handOvers.size(), 2u);
  EXPECT_EQ(rec.log().handOvers[0].data, Framed(FRAME_TYPE_P, Filler(20, 2)));
}

// ---- wall clock ----

TEST(PsWallClock, CarriesOneUnitPerUpdate) {
  struct Case {
    WallClock from;
    uint32_t d;
    WallClock to;
  };
  const Case cases[] = {
      {{2009, 2, 28, 23, 59, 59, 990}, 20, {2009, 3, 1, 0, 0, 0, 10}},
      {{2008, 2, 28, 23, 59, 59, 990}, 20, {2008, 2, 29, 0, 0, 0, 10}},
      {{2000, 2, 29, 23, 59, 59, 990}, 20, {2000, 3, 1, 0, 0, 0, 10}},
      {{1900, 2, 28, 23, 59, 59, 990}, 20, {1900, 3, 1, 0, 0, 0, 10}},
      {{2009, 12, 31, 23, 59, 59, 999}, 1, {2010, 1, 1, 0, 0, 0, 0}},
      {{2009, 4, 30, 23, 59, 59, 999}, 1, {2009, 5, 1, 0, 0, 0, 0}},
      {{2009, 13, 31, 23, 59, 59, 999}, 1, {2009, 13, 32, 0, 0, 0, 0}},  // a month that never ends
      {{2009, 1, 1, 10, 0, 0, 0}, 3500, {2009, 1, 1, 10, 0, 1, 2500}},
      {{2009, 1, 1, 10, 0, 1, 2500}, 0, {2009, 1, 1, 10, 0, 2, 1500}},
      {{2009, 1, 1, 10, 0, 2, 1500}, 0, {2009, 1, 1, 10, 0, 3, 500}},
  };
  for (const Case& c : cases) {
    WallClock t = c.from;
    AdvanceWallClock(t, c.d);
    const uint32_t got[7] = {t.year, t.month, t.day, t.hour, t.minute, t.second, t.millisecond};
    const uint32_t want[7] = {c.to.year, c.to.month, c.to.day, c.to.hour, c.to.minute, c.to.second, c.to.millisecond};
    EXPECT_TRUE(std::equal(got, got + 7, want)) << c.from.year << "-" << c.from.month << " +" << c.d;
  }
}

// P frames move the clock on by the PTS distance to the last anchor.
TEST(PsStreamParser, PFramesAdvanceTheWallClock) {
  Ps s;
  s.Pack(0).Map(DateTimeDescriptor({2009, 2, 28, 23, 59, 59, 990}, kMark), PsVideoDescriptorBytes({}));
  s.MarkedVideo(Filler(20, 1), 90000).Pack(1).MarkedVideo(Filler(20, 2), 90000 + 1800);
  s.Pack(2).MarkedVideo(Filler(20, 3), 90000 + 1800 + 3600).Pack().MarkedAudio(Filler(8, 4), 90000);
  const Outcome r = Feed(s.bytes);
  ASSERT_EQ(r.handOvers.size(), 4u);
  EXPECT_EQ(r.handOvers[0].video.day, 28u);
  const VideoFrameInfo& p1 = r.handOvers[1].video;
  EXPECT_EQ(p1.month, 3u);
  EXPECT_EQ(p1.day, 1u);
  EXPECT_EQ(p1.hour, 0u);
  EXPECT_EQ(p1.millisecond, 10u);
  EXPECT_EQ(r.handOvers[2].video.millisecond, 50u);
  EXPECT_EQ(r.handOvers[3].audio.millisecond, 50u);
}

}  // namespace
}  // namespace nqmvr::test
