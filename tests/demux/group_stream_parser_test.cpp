/*
 * Runs GroupStreamParser over byte streams built in memory and checks what it hands to its
 * decoders. A test assembles groups, junk and damaged fields with a GroupStreamWriter, and a
 * Harness feeds the bytes in and takes frames out until the parser asks for more data. Both
 * recording adapters write into one shared log, so the order of video and audio hand-overs can be
 * checked as well as their bytes and info fields. A parser needs its buffer size set before it can
 * take input, and the Harness then gives it a media header and decoders. Tests that depend on
 * buffer state call the parser directly and compare readPos and dataEnd.
 */
#include "demux/group_stream_parser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/trace.h"
#include "support/block_encipher.h"
#include "support/group_stream_writer.h"
#include "support/recording_adapters.h"

namespace nqmvr::test {
namespace {

const uint32_t kDate = 0x316287AD;  // 2012-05-17 08:30:45

// A parser wired to recording adapters.
struct Harness {
  // Declared before the two decoders because both take its address, and before the parser, which
  // is given pointers to those decoders. Members are destroyed in reverse order, so the parser
  // goes first and its adapters outlive it.
  HandOverLog log;
  RecordingVideoDecoder video{&log};
  RecordingAudioDecoder audio{&log};
  GroupStreamParser parser;

  // A buffer size of 0 selects the parser's default of 0x100000 bytes. At least one of the two
  // flags must be true, since SetDecoders refuses two null adapters.
  explicit Harness(const MediaHeaderBytes& header, uint32_t bufferSize = 0, bool withVideo = true,
                   bool withAudio = true) {
    // EXPECT is used here because the ASSERT macros return from the enclosing function with a
    // value expression, which a constructor does not allow.
    EXPECT_EQ(parser.SetBufferSize(bufferSize), NQ_OK);
    EXPECT_EQ(parser.SetHeader(header.data()), NQ_OK);
    EXPECT_EQ(parser.SetDecoders(withVideo ? &video : nullptr, withAudio ? &audio : nullptr), NQ_OK);
  }

  // Takes frames until the parser needs more data; answers how many.
  int Drain() {
    // The count covers frames reported by GetNextFrame, not groups consumed: a refused or skipped
    // group leaves the buffer without being counted.
    int count = 0;
    int32_t kind = -1;
    while (parser.GetNextFrame(&kind) == NQ_OK) ++count;
    return count;
  }

  // Feeds each piece, taking frames out whenever the buffer is full.
  void FeedAll(const std::vector<Bytes>& pieces) {
    for (const Bytes& p : pieces) {
      DecodeResult r = parser.InputData(p.data(), uint32_t(p.size()));
      if (r == NQ_ERR_BUFFER_FULL) {
        Drain();
        r = parser.InputData(p.data(), uint32_t(p.size()));
      }
      ASSERT_EQ(r, NQ_OK);
      // Draining after each piece keeps at most an unfinished group or a short tail buffered, so a
      // small buffer can carry a long stream.
      Drain();
    }
  }
  // The whole stream goes in as one piece, so it has to fit the parser's buffer.
  void Feed(const Bytes& stream) { FeedAll({stream}); }

  const std::vector<HandOver>& handOvers() const { return log.handOvers; }
};

MediaHeaderBytes Old4NQH(uint32_t audioFormat = AUDIO_G711_ALAW) {
  return MakeMediaHeader(OldMediaHeader{.magic = MAGIC_4NQH, .audioFormat = audioFormat});
}

// Time stamps run at 64 units a second, so frame n lies n seconds into the stream. The default
// picture size is given outright, which makes it independent of the header's video standard.
GroupFields Video(uint32_t frameNumber, uint32_t pictureSize = PictureSize(352, 288)) {
  return GroupFields{.frameNumber = frameNumber, .timeStamp = 64 * frameNumber, .pictureSize = pictureSize,
                     .packedDateTime = kDate};
}

// Neighbouring bytes differ by 7 modulo 256, so two zeros never follow each other. A start word is
// 1, 0, 0, 0 in stream order, so no pattern can contain one by accident. Different seeds make
// payloads distinguishable.
Bytes Pattern(size_t n, uint8_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = uint8_t(seed + i * 7);
  return b;
}

// The stream's bytes from `from` to `to` (offsets into the writer's bytes).
Bytes Slice(const GroupStreamWriter& w, size_t from, size_t to) {
  return Bytes(w.bytes().begin() + long(from), w.bytes().begin() + long(to));
}

// Pins the layout that the offsets in the other tests rest on: a 48-byte group header, a 20-byte
// block header and the payload, so 48 + 20 + 1000 = 1068 bytes.
TEST(GroupStreamParser, HandsOverTheReferenceVideoGroup) {
  GroupStreamWriter w;
  // 0x01200160 holds the height in the upper half (0x0120 = 288) and the width in the lower half
  // (0x0160 = 352).
  w.AddVideoGroup({.frameNumber = 5, .timeStamp = 128, .pictureSize = 0x01200160, .frameRate = 25,
                   .packedDateTime = kDate},
                  VideoBlock(FRAME_TYPE_I, Pattern(1000, 3)));
  ASSERT_EQ(w.bytes().size(), 1068u);
  Harness h(Old4NQH());
  h.Feed(w.bytes());
  ASSERT_EQ(h.handOvers().size(), 1u);
  const HandOver& got = h.handOvers()[0];
  EXPECT_EQ(got.kind, 1);
  // A video hand-over starts after the group header and keeps the first block's own header. Audio
  // differs: its data starts at 68.
  EXPECT_EQ(got.data, Slice(w, 48, 1068));
  const VideoFrameInfo& v = got.video;
  EXPECT_EQ(v.variant, 1u);
  EXPECT_EQ(v.groupMode, 0x1001u);
  EXPECT_EQ(v.frameNumber, 5u);
  // 128 units at 64 a second make 2000 ms. Further down, 25 frames a second give an interval of
  // 1000 / 25 = 40 ms.
  EXPECT_EQ(v.timeStampMs, 2000u);
  EXPECT_EQ(v.blockCount, 1u);
  EXPECT_EQ(v.width, 352u);
  EXPECT_EQ(v.height, 288u);
  EXPECT_EQ(v.frameIntervalMs, 40u);
  EXPECT_EQ(v.interlaced, 0u);
  EXPECT_EQ(v.fieldRebuild, 0u);
  EXPECT_EQ(v.year, 2012u);
  EXPECT_EQ(v.month, 5u);
  EXPECT_EQ(v.day, 17u);
  EXPECT_EQ(v.hour, 8u);
  EXPECT_EQ(v.minute, 30u);
  EXPECT_EQ(v.second, 45u);
  EXPECT_EQ(v.millisecond, 0u);
}

TEST(GroupStreamParser, GroupSplitOverTwoInputsMovesToTheFront) {
  GroupStreamWriter w;
  w.AddJunk({7, 7, 7, 7, 7});
  w.AddVideoGroup(Video(1), VideoBlock(FRAME_TYPE_I, Pattern(300, 1)));
  Harness h(Old4NQH());
  // The group takes 48 + 20 + 300 = 368 bytes after 5 bytes of junk, so the first piece ends
  // inside its payload.
  Bytes first = Slice(w, 0, 200), rest = Slice(w, 200, w.bytes().size());
  ASSERT_EQ(h.parser.InputData(first.data(), uint32_t(first.size())), NQ_OK);
  int32_t kind = -1;
  EXPECT_EQ(h.parser.GetNextFrame(&kind), NQ_ERR_NEED_MORE_DATA);
  // Asking for more data also drops the junk and moves the unfinished group to the front: 200 - 5
  // = 195 bytes remain and the buffer begins with the start word. This leaves the freed room at
  // the end for the next piece.
  EXPECT_EQ(h.parser.readPos(), 0u);
  EXPECT_EQ(h.parser.dataEnd(), 195u);
  EXPECT_EQ(load_le32(h.parser.inputBuffer()), 1u);
  ASSERT_EQ(h.parser.InputData(rest.data(), uint32_t(rest.size())), NQ_OK);
  EXPECT_EQ(h.parser.GetNextFrame(&kind), NQ_OK);
  EXPECT_EQ(kind, 1);
  ASSERT_EQ(h.handOvers().size(), 1u);
  EXPECT_EQ(h.handOvers()[0].data, Slice(w, 5 + 48, w.bytes().size()));
}

// Leap years follow the Gregorian rule: 2024 and 2000 have a 29 February, 2023 does not. Day 0
// passes while month 0 is refused, so only the upper end of the day is tested.
TEST(GroupStreamParser, DateWordCheck) {
  struct Case {
    uint32_t y, mo, d, h, mi, s;
    bool valid;
  } cases[] = {
      {2012, 5, 17, 8, 30, 45, true}, {2024, 2, 29, 0, 0, 0, true},   {2023, 2, 29, 0, 0, 0, false},
      {2000, 2, 29, 0, 0, 0, true},   {2023, 2, 28, 23, 59, 59, true}, {2023, 4, 31, 0, 0, 0, false},
      {2023, 4, 30, 0, 0, 0, true},   {2023, 1, 31, 0, 0, 0, true},    {2023, 11, 31, 0, 0, 0, false},
      {2023, 6, 0, 0, 0, 0, true},    {2023, 0, 1, 0, 0, 0, false},    {2023, 13, 1, 0, 0, 0, false},
      {2023, 1, 1, 24, 0, 0, false},  {2023, 1, 1, 0, 60, 0, false},   {2023, 1, 1, 0, 0, 60, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CheckGlobalTime(PackDateTime(c.y, c.mo, c.d, c.h, c.mi, c.s)), c.valid)
        << c.y << "-" << c.mo << "-" << c.d << " " << c.h << ":" << c.mi << ":" << c.s;
  }
}

// The sink is installed as a plain function, which cannot carry a test's local state, so the
// messages collect in a variable at namespace scope. A test clears it before use.
std::vector<std::string> g_traces;
void CaptureTrace(const char* m) { g_traces.emplace_back(m); }

TEST(GroupStreamParser, InvalidDateIsTracedAndStillDecoded) {
  GroupStreamWriter w;
  GroupFields f = Video(2);
  f.packedDateTime = PackDateTime(2023, 2, 29, 1, 2, 3);
  w.AddVideoGroup(f, VideoBlock(FRAME_TYPE_I, Pattern(50, 1)));
  g_traces.clear();
  platform::SetTraceSinkForTesting(CaptureTrace);
  Harness h(Old4NQH());
  h.Feed(w.bytes());
  // The sink is taken out before the first ASSERT, because a failed ASSERT returns at once and
  // would leave the capture in place for later tests.
  platform::SetTraceSinkForTesting(nullptr);
  ASSERT_EQ(h.handOvers().size(), 1u);
  // The bad date goes through unchanged: the check leads to a trace message and neither corrects
  // the day nor refuses the group.
  EXPECT_EQ(h.handOvers()[0].video.day, 29u);
  ASSERT_FALSE(g_traces.empty());
  EXPECT_EQ(g_traces[0], "Morvane: Invalid global time!\n");
}

// Each picture-size code with each video standard; 0 x 0 for a group that
// is refused.
TEST(GroupStreamParser, PictureSizeCodes) {
  struct Case {
    uint32_t code;
    uint16_t standard;
    uint32_t w, h;
  } cases[] = {
      {0x1001, VIDEO_STANDARD_PAL, 352, 288}, {0x1001, VIDEO_STANDARD_NTSC, 352, 240},
      {0x1002, VIDEO_STANDARD_PAL, 176, 144}, {0x1002, VIDEO_STANDARD_NTSC, 176, 128},
      {0x1003, VIDEO_STANDARD_PAL, 704, 576}, {0x1003, VIDEO_STANDARD_NTSC, 704, 480},
      {0x1004, VIDEO_STANDARD_PAL, 704, 288}, {0x1004, VIDEO_STANDARD_NTSC, 704, 240},
      {0x1005, VIDEO_STANDARD_PAL, 96, 80},   {0x1005, VIDEO_STANDARD_NTSC, 96, 64},
      {0x1006, VIDEO_STANDARD_PAL, 0, 0},     {0x1006, VIDEO_STANDARD_NTSC, 320, 240},
      {0x1007, VIDEO_STANDARD_PAL, 0, 0},     {0x1007, VIDEO_STANDARD_NTSC, 160, 128},
      {0x1008, VIDEO_STANDARD_PAL, 528, 384}, {0x1008, VIDEO_STANDARD_NTSC, 528, 320},
      {0x1001, 0x1003, 0, 0},                 {0x1001, 0, 0, 0},
      {PictureSize(96, 64), 0, 96, 64},       {PictureSize(1600, 1200), 0, 1600, 1200},
      {PictureSize(95, 64), 0, 0, 0},         {PictureSize(96, 63), 0, 0, 0},
      {PictureSize(1601, 1200), 0, 0, 0},     {PictureSize(1600, 1201), 0, 0, 0},
      {0x1000, 0, 0, 0},                      {0x1009, 0, 0, 0},
  };
  for (const Case& c : cases) {
    GroupStreamWriter w;
    w.AddVideoGroup(Video(1, c.code), VideoBlock(FRAME_TYPE_I, Pattern(40, 1)));
    Harness h(MakeMediaHeader(OldMediaHeader{.magic = MAGIC_4NQH, .videoStandard = c.standard}));
    h.Feed(w.bytes());
    SCOPED_TRACE(testing::Message() << std::hex << "code 0x" << c.code << " standard 0x" << c.standard);
    // A refused group is expected to produce no hand-over at all, so there are no info fields to
    // compare.
    if (c.w == 0) {
      EXPECT_TRUE(h.handOvers().empty());
      continue;
    }
    ASSERT_EQ(h.handOvers().size(), 1u);
    EXPECT_EQ(h.handOvers()[0].video.width, c.w);
    EXPECT_EQ(h.handOvers()[0].video.height, c.h);
  }
}

// With this header form a size code such as 0x1001 cannot be resolved, so group 1 is refused and
// only group 2, with its explicit 320 x 240, comes out. The variant then equals the header's video
// format.
TEST(GroupStreamParser, CurrentFormHeaderNeedsExplicitSizes) {
  GroupStreamWriter w;
  w.AddVideoGroup(Video(1, 0x1001), VideoBlock(FRAME_TYPE_I, Pattern(40, 1)));
  w.AddVideoGroup(Video(2, PictureSize(320, 240)), VideoBlock(FRAME_TYPE_I, Pattern(40, 2)));
  Harness h(MakeMediaHeader(NewMediaHeader{.videoFormat = VIDEO_H264, .audioFormat = AUDIO_G711_ULAW}));
  h.Feed(w.bytes());
  ASSERT_EQ(h.handOvers().size(), 1u);
  EXPECT_EQ(h.handOvers()[0].video.frameNumber, 2u);
  EXPECT_EQ(h.handOvers()[0].video.variant, VIDEO_H264);
  EXPECT_EQ(h.handOvers()[0].video.width, 320u);
}

// For this version the header's size code overrides what each group says. Code 0x1003 under NTSC
// gives 704 x 480 both for the group with an explicit 352 x 288 and for the one carrying code
// 0x1002.
TEST(GroupStreamParser, Version20020302TakesTheHeaderSizeCode) {
  GroupStreamWriter w;
  w.AddVideoGroup(Video(1, PictureSize(352, 288)), VideoBlock(FRAME_TYPE_I, Pattern(40, 1)));
  w.AddVideoGroup(Video(2, 0x1002), VideoBlock(FRAME_TYPE_I, Pattern(40, 2)));
  Harness h(MakeMediaHeader(OldMediaHeader{
      .magic = MAGIC_4NQH, .version = 0x20020302, .videoStandard = VIDEO_STANDARD_NTSC, .sizeCode = 0x1003}));
  h.Feed(w.bytes());
  ASSERT_EQ(h.handOvers().size(), 2u);
  for (const HandOver& got : h.handOvers()) {
    EXPECT_EQ(got.video.width, 704u);
    EXPECT_EQ(got.video.height, 480u);
  }
}

// The rate field holds the frame rate plus 0x1000: 0x1019 means 25, so 40 ms, and 0x100A means 10,
// so 100 ms. A rate of 0 and a field of 0 both fall back to 40 ms. Integer division makes 2000
// frames a second an interval of 0, and a field just below 0x1000 ends at 0 too.
TEST(GroupStreamParser, FrameIntervalAndTimeStamp) {
  struct Case {
    uint32_t rateField, timeStamp, intervalMs, timeStampMs;
  } cases[] = {
      {0x1019, 64, 40, 1000},
      {0x1000, 0, 40, 0},
      {0, 1, 40, 15},
      {0x100A, 32, 100, 500},
      {0x1000 + 2000, 0, 0, 0},
      {0x0FFF, 0, 0, 0},
      {0x1019, 5000000, 40, uint32_t(5000000ull * 1000 % (1ull << 32)) >> 6},
  };
  for (const Case& c : cases) {
    GroupStreamWriter w;
    GroupFields f = Video(1);
    f.rawFrameRate = c.rateField;
    f.timeStamp = c.timeStamp;
    w.AddVideoGroup(f, VideoBlock(FRAME_TYPE_I, Pattern(40, 1)));
    w.AddAudioGroup({.timeStamp = c.timeStamp}, {AudioBlock(Pattern(80, 2))});
    Harness h(Old4NQH());
    h.Feed(w.bytes());
    ASSERT_EQ(h.handOvers().size(), 2u);
    EXPECT_EQ(h.handOvers()[0].video.frameIntervalMs, c.intervalMs) << std::hex << c.rateField;
    EXPECT_EQ(h.handOvers()[0].video.timeStampMs, c.timeStampMs) << c.timeStamp;
    // The audio group carries the same stamp, so both paths must convert it alike, wrapping
    // included.
    EXPECT_EQ(h.handOvers()[1].audio.timeStampMs, c.timeStampMs) << c.timeStamp;
  }
}

// Usually the field bit of the group's last block sets both words. Version 0x20040309 ignores the
// bit: interlaced stays 0, and fieldRebuild is 1 for 704 x 576 and 704 x 480 but 0 for 352 x 288.
// The MPEG-4 variant keeps both at 0 even with the bit set.
TEST(GroupStreamParser, FieldWords) {
  const uint32_t field = 0x15 | ENCODER_FLAG_FIELD;
  struct Case {
    const char* name;
    uint32_t magic, version, size;
    uint32_t lastBlockFlags;
    uint32_t variant, interlaced, fieldRebuild;
  } cases[] = {
      {"last block field-coded", MAGIC_4NQH, 0, PictureSize(352, 288), field, 1, 1, 1},
      {"last block frame-coded", MAGIC_4NQH, 0, PictureSize(352, 288), 0x15, 1, 0, 0},
      {"20040309 at 704x576", MAGIC_4NQH, 0x20040309, PictureSize(704, 576), field, 1, 0, 1},
      {"20040309 at 704x480", MAGIC_4NQH, 0x20040309, PictureSize(704, 480), 0x15, 1, 0, 1},
      {"20040309 at 352x288", MAGIC_4NQH, 0x20040309, PictureSize(352, 288), field, 1, 0, 0},
      {"MPEG-4 leaves them", MAGIC_4NQM, 0, PictureSize(352, 288), field, 0, 0, 0},
  };
  for (const Case& c : cases) {
    GroupStreamWriter w;
    GroupFields f = Video(1, c.size);
    // The anchor is field-coded in each case, so only the flags of the B block after it can make
    // the first two cases differ. The second-field offset of 30 lies inside the 60-byte payload,
    // which field-coded blocks need to pass the parser's check.
    w.AddVideoGroup(f, VideoBlock(FRAME_TYPE_P, Pattern(60, 1), field, 30),
                    {VideoBlock(FRAME_TYPE_B, Pattern(60, 2), c.lastBlockFlags, 30)});
    Harness h(MakeMediaHeader(OldMediaHeader{.magic = c.magic, .version = c.version}));
    h.Feed(w.bytes());
    ASSERT_EQ(h.handOvers().size(), 1u) << c.name;
    const VideoFrameInfo& v = h.handOvers()[0].video;
    EXPECT_EQ(v.groupMode, GROUP_MODE_ANCHOR_1B) << c.name;
    EXPECT_EQ(v.blockCount, 2u) << c.name;
    EXPECT_EQ(v.variant, c.variant) << c.name;
    EXPECT_EQ(v.interlaced, c.interlaced) << c.name;
    EXPECT_EQ(v.fieldRebuild, c.fieldRebuild) << c.name;
  }
}

// The format word comes from the media header, so an unknown one makes the parser consume the
// audio group without handing it over. Only A-law sets lawFlag, and both G.711 forms report a bit
// rate of 0.
TEST(GroupStreamParser, AudioGroupsByFormat) {
  struct Case {
    uint32_t format;
    bool handed;
    uint32_t lawFlag, sampleRate, bitRate;
  } cases[] = {
      {AUDIO_G711_ULAW, true, 0, 8000, 0},      {AUDIO_G711_ALAW, true, 1, 8000, 0},
      {AUDIO_G7221_1, true, 0, 16000, 16000},   {AUDIO_G7221, true, 0, 16000, 16000},
      {AUDIO_MPEG, true, 0, 32000, 32000},      {0x1234, false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    GroupStreamWriter w;
    w.AddAudioGroup({.frameNumber = 3, .timeStamp = 128, .packedDateTime = kDate},
                    {AudioBlock(Pattern(160, 1)), AudioBlock(Pattern(160, 2)), AudioBlock(Pattern(160, 3))});
    Harness h(Old4NQH(c.format));
    h.Feed(w.bytes());
    SCOPED_TRACE(testing::Message() << std::hex << "format 0x" << c.format);
    if (!c.handed) {
      EXPECT_TRUE(h.handOvers().empty());
      EXPECT_EQ(h.parser.dataEnd(), 0u);
      continue;
    }
    ASSERT_EQ(h.handOvers().size(), 1u);
    const HandOver& got = h.handOvers()[0];
    EXPECT_EQ(got.kind, 0);
    // Audio data starts at 68, after the group header and the first block's header. The headers of
    // the later blocks stay in, so three 180-byte blocks give 540 - 20 = 520 bytes.
    EXPECT_EQ(got.data, Slice(w, 68, w.bytes().size()));
    EXPECT_EQ(got.data.size(), 3u * 180 - 20);
    const AudioFrameInfo& a = got.audio;
    EXPECT_EQ(a.lawFlag, c.lawFlag);
    EXPECT_EQ(a.sampleRate, c.sampleRate);
    EXPECT_EQ(a.bitRate, c.bitRate);
    EXPECT_EQ(a.timeStampMs, 2000u);
    EXPECT_EQ(a.channels, 1u);
    EXPECT_EQ(a.bitsPerSample, 16u);
    EXPECT_EQ(a.blockLength, 160u);
    EXPECT_EQ(a.blockCount, 3u);
    EXPECT_EQ(a.year, 2012u);
    EXPECT_EQ(a.second, 45u);
  }
}

TEST(GroupStreamParser, AudioGroupWithoutBlocksIsConsumedNotHandedOver) {
  GroupStreamWriter w;
  w.AddAudioGroup({.frameNumber = 1}, {});
  Harness h(Old4NQH());
  h.Feed(w.bytes());
  EXPECT_TRUE(h.handOvers().empty());
  EXPECT_EQ(h.parser.dataEnd(), 0u);

  GroupStreamWriter w2;
  w2.AddAudioGroup({.frameNumber = 1}, {});
  w2.AddAudioGroup({.frameNumber = 2}, {AudioBlock(Pattern(80, 1))});
  // The same parser goes on with a second stream: an empty audio group must neither stop the
  // search nor leave anything behind that upsets the group after it.
  h.Feed(w2.bytes());
  ASSERT_EQ(h.handOvers().size(), 1u);
  EXPECT_EQ(h.handOvers()[0].audio.blockCount, 1u);
  EXPECT_EQ(h.handOvers()[0].data.size(), 80u);
}

// Each bad group is followed by a good one: only the good one comes out,
// and nothing stays buffered.
TEST(GroupStreamParser, RefusedGroups) {
  // Starts from a group that would pass and changes one thing, so the refusal can only come from
  // the edited field.
  auto withFields = [](auto edit) {
    GroupFields f = Video(7);
    edit(f);
    return f;
  };
  struct Case {
    const char* name;
    GroupStreamWriter bad;
  };
  std::vector<Case> cases;
  // Builds a damaged group in its own writer and keeps it under a name for the failure message.
  // The loop below appends the good group to that same writer.
  auto add = [&](const char* name, auto build) {
    Case c{name, GroupStreamWriter()};
    build(c.bad);
    cases.push_back(std::move(c));
  };
  const Block i40 = VideoBlock(FRAME_TYPE_I, Pattern(40, 1));
  add("start word 2", [&](GroupStreamWriter& w) { w.AddVideoGroup(withFields([](GroupFields& f) { f.rawStartWord = 2; }), i40); });
  add("group type 0x1002", [&](GroupStreamWriter& w) { w.AddGroup(0x1002, Video(7), {i40}); });
  add("block count below 0x1000", [&](GroupStreamWriter& w) {
    w.AddVideoGroup(withFields([](GroupFields& f) { f.rawBlockCount = 0x0FFF; }), i40);
  });
  // Three video blocks and six audio blocks are the limits that still pass in AcceptedEdges, so
  // four here and seven below are the first counts refused.
  add("four video blocks", [&](GroupStreamWriter& w) { w.AddGroup(GROUP_TYPE_VIDEO, withFields([](GroupFields& f) { f.groupMode = 0x1005; }), {i40, i40, i40, i40}); });
  add("seven audio blocks", [&](GroupStreamWriter& w) {
    w.AddAudioGroup({}, std::vector<Block>(7, AudioBlock(Pattern(20, 1))));
  });
  for (uint32_t mode : {0x1000u, 0x1008u, 0x2000u, 0x3002u}) {
    add("group mode out of range", [&, mode](GroupStreamWriter& w) {
      w.AddVideoGroup(withFields([mode](GroupFields& f) { f.groupMode = mode; }), i40);
    });
  }
  for (uint16_t type : {uint16_t(0x1000), uint16_t(0x1006), uint16_t(0x2003), uint16_t(0x3004)}) {
    add("frame type out of range", [&, type](GroupStreamWriter& w) { w.AddVideoGroup(Video(7), VideoBlock(type, Pattern(40, 1))); });
  }
  add("type 0x1001 over 1024 bytes", [&](GroupStreamWriter& w) { w.AddVideoGroup(Video(7), VideoBlock(0x1001, Pattern(1025, 1))); });
  add("audio block over 5120 bytes", [&](GroupStreamWriter& w) { w.AddAudioGroup({}, {AudioBlock(Pattern(5121, 1))}); });
  add("I frame over the picture size", [&](GroupStreamWriter& w) {
    w.AddVideoGroup(Video(7, PictureSize(96, 64)), VideoBlock(FRAME_TYPE_I, Pattern(96 * 64 * 3 / 2 + 1, 1)));
  });
  // Flags 0x35 contain the field bit 0x20, so the offset is checked and must be below the payload
  // length. With 40 bytes, 39 is the last value that passes.
  add("second field at the payload end", [&](GroupStreamWriter& w) {
    w.AddVideoGroup(Video(7), VideoBlock(FRAME_TYPE_I, Pattern(40, 1), 0x35, 40));
  });
  // Added to a position in 32 bits, this offset would wrap round to a small number, so a check
  // made on the sum could let it through.
  add("second field past the payload end", [&](GroupStreamWriter& w) {
    w.AddVideoGroup(Video(7), VideoBlock(FRAME_TYPE_I, Pattern(40, 1), 0x35, 0xFFFFFFF0));
  });
  add("second field past the end of a field-coded B block", [&](GroupStreamWriter& w) {
    w.AddVideoGroup(Video(7), VideoBlock(FRAME_TYPE_B, Pattern(40, 1), 0x20, 41));
  });
  // The anchor is valid and only the second block is not, which shows that the later blocks are
  // checked before the group is handed over.
  add("second block invalid", [&](GroupStreamWriter& w) { w.AddVideoGroup(Video(7), i40, {VideoBlock(0x4000, Pattern(10, 1))}); });

  for (Case& c : cases) {
    c.bad.AddVideoGroup(Video(9), VideoBlock(FRAME_TYPE_I, Pattern(40, 9)));
    Harness h(Old4NQH());
    h.Feed(c.bad.bytes());
    // Exactly one hand-over with frame number 9 means that the search recovered after the bad
    // group, whose frame number, where one is set, is 7.
    ASSERT_EQ(h.handOvers().size(), 1u) << c.name;
    EXPECT_EQ(h.handOvers()[0].video.frameNumber, 9u) << c.name;
    EXPECT_EQ(h.parser.dataEnd(), 0u) << c.name;
  }
}

// The edges that still pass.
TEST(GroupStreamParser, AcceptedEdges) {
  GroupStreamWriter w;
  // The highest mode that passes in each of the three ranges; RefusedGroups holds values just
  // outside them.
  for (uint32_t mode : {0x1007u, 0x2001u, 0x3001u}) {
    GroupFields f = Video(1);
    f.groupMode = mode;
    w.AddVideoGroup(f, VideoBlock(FRAME_TYPE_I, Pattern(40, 1)));
  }
  w.AddVideoGroup(Video(2), VideoBlock(0x1002, Pattern(1024, 1)));
  w.AddVideoGroup(Video(3, PictureSize(96, 64)), VideoBlock(FRAME_TYPE_I, Pattern(96 * 64 * 3 / 2, 1)));
  w.AddVideoGroup(Video(4), VideoBlock(FRAME_TYPE_I, Pattern(40, 1), 0x35, 39));
  // A B block with an empty payload is valid and still counts, so this group reports three blocks.
  w.AddVideoGroup(Video(5), VideoBlock(FRAME_TYPE_I, Pattern(40, 1)),
                  {VideoBlock(FRAME_TYPE_B, Pattern(10, 2)), VideoBlock(FRAME_TYPE_B, Pattern(0, 3))});
  w.AddAudioGroup({.frameNumber = 6}, std::vector<Block>(6, AudioBlock(Pattern(5120, 1), 0x3003)));
  // Frame-coded pictures (field bit 0x20 clear) never have their
  // second-field word read, whatever it holds.
  for (uint32_t word : {40u, 0xFFFFFFF0u})
    w.AddVideoGroup(Video(8), VideoBlock(FRAME_TYPE_P, Pattern(40, 1), 0x15, word));
  // Only picture blocks have their second-field word read.
  Block audioWithWord = AudioBlock(Pattern(160, 1));
  audioWithWord.header.secondFieldOffset = 0xFFFFFFFF;
  w.AddAudioGroup({.frameNumber = 7}, {audioWithWord});
  Harness h(Old4NQH());
  h.Feed(w.bytes());
  // Three groups from the mode loop, four further video groups, one audio group, two frame-coded
  // pictures and one last audio group make 11. Index 6 is therefore frame 5 with its two B blocks,
  // and index 7 is the six-block audio group.
  ASSERT_EQ(h.handOvers().size(), 11u);
  EXPECT_EQ(h.handOvers()[6].video.groupMode, GROUP_MODE_ANCHOR_2B);
  EXPECT_EQ(h.handOvers()[6].video.blockCount, 3u);
  EXPECT_EQ(h.handOvers()[7].audio.blockCount, 6u);
  EXPECT_EQ(h.handOvers()[7].data.size(), 6u * 5140 - 20);
  EXPECT_EQ(h.handOvers()[8].video.frameNumber, 8u);
  EXPECT_EQ(h.handOvers()[9].video.frameNumber, 8u);
}

// A mixed stream: video groups with B frames, audio groups, enciphered
// blocks, and junk holding false start words.
GroupStreamWriter MixedStream(const uint8_t* key) {
  GroupStreamWriter w;
  w.SetKey(key);
  // The junk ends in 1, 0, 0, directly before the real start word 1, 0, 0, 0. A search that jumped
  // over a partial match could miss the group, so it has to restart at the next byte.
  w.AddJunk({1, 0, 0, 0, 0x55, 1, 0, 0, 0, 1, 0, 0});
  // Group n has n % 3 B blocks, and odd groups have an enciphered anchor beside plain B blocks, so
  // deciphering must go by each block's own flag. The largest is n = 5: 48 + (20 + 485) + (20 +
  // 90) + (20 + 91) = 774 bytes.
  for (uint32_t n = 0; n < 6; ++n) {
    Block anchor = VideoBlock(n == 0 ? FRAME_TYPE_I : FRAME_TYPE_P, Pattern(300 + 37 * n, uint8_t(n)));
    anchor.encipher = n % 2 == 1;
    std::vector<Block> bs;
    for (uint32_t b = 0; b < n % 3; ++b) bs.push_back(VideoBlock(FRAME_TYPE_B, Pattern(90 + b, uint8_t(n + b))));
    GroupFields f = Video(n);
    f.keyGroup = n == 0;
    w.AddVideoGroup(f, anchor, bs);
    Block a = AudioBlock(Pattern(160, uint8_t(0x80 + n)));
    a.encipher = n % 3 == 0;
    w.AddAudioGroup({.frameNumber = n, .timeStamp = 64 * n}, {a, AudioBlock(Pattern(160, uint8_t(n)))});
    if (n % 2 == 0) w.AddJunk({0, 1, 0, 0, 0, 9, 9, 1, 0});
  }
  return w;
}

const uint8_t kKey[16] = {0x2b, 0x7e, 0x15, 0x16, 0x28, 0xae, 0xd2, 0xa6,
                          0xab, 0xf7, 0x15, 0x88, 0x09, 0xcf, 0x4f, 0x3c};

// The key is set before any data goes in, so enciphered blocks are deciphered from the first group
// on.
std::vector<HandOver> HandOversFor(const std::vector<Bytes>& pieces, uint32_t bufferSize = 0) {
  Harness h(Old4NQH(), bufferSize);
  EXPECT_EQ(h.parser.SetSecretKey(1, kKey, 128), NQ_OK);
  h.FeedAll(pieces);
  return h.handOvers();
}

// The hand-overs from feeding the stream in one piece are the reference. Any other split, down to
// single bytes, has to give an equal list, so no result may depend on where a piece ends.
TEST(GroupStreamParser, SameHandOversForAnySplit) {
  GroupStreamWriter w = MixedStream(kKey);
  std::vector<HandOver> whole = HandOversFor({w.bytes()});
  // Video and audio groups alternate, so whole[2n] is video group n and whole[2n + 1] is audio
  // group n. Video data begins with a 20-byte block header, hence the offset of 20 for whole[2]
  // and none for whole[1].
  ASSERT_EQ(whole.size(), 12u);
  // Group 1's anchor and group 0's first audio block went out enciphered.
  EXPECT_EQ(Bytes(whole[2].data.begin() + 20, whole[2].data.begin() + 20 + 337), Pattern(337, 1));
  EXPECT_EQ(Bytes(whole[1].data.begin(), whole[1].data.begin() + 160), Pattern(160, 0x80));
  std::vector<Bytes> bytes;
  for (uint8_t b : w.bytes()) bytes.push_back({b});
  EXPECT_EQ(HandOversFor(bytes), whole);
  for (uint32_t seed = 1; seed <= 20; ++seed) {
    EXPECT_EQ(HandOversFor(SplitRandom(w.bytes(), seed, 1 + seed * 31)), whole) << "seed " << seed;
  }
  // A buffer barely larger than the largest group.
  EXPECT_EQ(HandOversFor(SplitRandom(w.bytes(), 99, 50), 1200), whole);
}

// Only the first 4096 bytes of a payload are enciphered. The 4100-byte payload goes past that
// limit, so its last 4 bytes travel in plain form and must not be touched when deciphering.
TEST(GroupStreamParser, EncipheredBlocks) {
  const Bytes plain = Pattern(4100, 5);
  GroupStreamWriter w;
  w.SetKey(kKey);
  Block b = VideoBlock(FRAME_TYPE_I, plain, 0x15);
  b.encipher = true;
  w.AddVideoGroup(Video(1), b);
  const Bytes sent(w.bytes().begin() + 68, w.bytes().end());
  ASSERT_NE(sent, plain);
  ASSERT_EQ(Bytes(sent.begin() + 4096, sent.end()), Bytes(plain.begin() + 4096, plain.end()));

  uint8_t wrongKey[16] = {};
  struct Case {
    const char* name;
    const uint8_t* key;
  } cases[] = {{"right key", kKey}, {"wrong key", wrongKey}, {"no key", nullptr}};
  for (const Case& c : cases) {
    Harness h(Old4NQH());
    if (c.key) {
      ASSERT_EQ(h.parser.SetSecretKey(1, c.key, 128), NQ_OK);
    }
    // The group arrives in pieces, so deciphering has to wait for the whole block and must happen
    // exactly once.
    h.FeedAll(SplitRandom(w.bytes(), 3, 700));
    ASSERT_EQ(h.handOvers().size(), 1u) << c.name;
    const Bytes& got = h.handOvers()[0].data;
    FrameHeader fh = FrameHeader::Read(got.data());
    // The flag is cleared with and without a key. A decoder therefore cannot tell from the header
    // that a payload was passed on still enciphered.
    EXPECT_EQ(fh.encoderFlags, 0x15u) << c.name;  // the enciphered bit is cleared
    Bytes payload(got.begin() + 20, got.end());
    // This compares pointers, not key bytes, which is enough because each case holds one of the
    // two arrays or null.
    if (c.key == kKey) {
      EXPECT_EQ(payload, plain) << c.name;
    }
    if (c.key == wrongKey) {
      EXPECT_NE(payload, plain) << c.name;
      EXPECT_NE(payload, sent) << c.name;
    }
    // Without a key the payload is handed over just as it was sent and the group is not refused.
    if (!c.key) {
      EXPECT_EQ(payload, sent) << c.name;
    }
  }
}

// Type 1 sets a key and type 0 removes it, with no key length needed. A refused call has to leave
// the state as it was, both before a key is set and while one is in force.
TEST(GroupStreamParser, SecretKeyArguments) {
  Harness h(Old4NQH());
  EXPECT_EQ(h.parser.SetSecretKey(1, nullptr, 128), NQ_ERR_BAD_ARGUMENT);
  EXPECT_EQ(h.parser.SetSecretKey(1, kKey, 257), NQ_ERR_BAD_ARGUMENT);
  EXPECT_EQ(h.parser.SetSecretKey(2, kKey, 128), NQ_ERR_BAD_ARGUMENT);
  EXPECT_FALSE(h.parser.hasKey());
  ASSERT_EQ(h.parser.SetSecretKey(1, kKey, 128), NQ_OK);
  uint8_t other[24] = {9};
  EXPECT_EQ(h.parser.SetSecretKey(1, other, 192), NQ_ERR_BAD_ARGUMENT);
  EXPECT_TRUE(h.parser.hasKey());

  // The key in force is still the first one.
  GroupStreamWriter w;
  w.SetKey(kKey);
  Block b = AudioBlock(Pattern(64, 1));
  b.encipher = true;
  w.AddAudioGroup({}, {b});
  h.Feed(w.bytes());
  ASSERT_EQ(h.handOvers().size(), 1u);
  EXPECT_EQ(h.handOvers()[0].data, Pattern(64, 1));

  EXPECT_EQ(h.parser.SetSecretKey(0, kKey, 0), NQ_OK);
  EXPECT_FALSE(h.parser.hasKey());
  // The same bytes once more, now without a key: the block comes out in its sent form, which
  // starts at 48 + 20 = 68.
  h.Feed(w.bytes());
  ASSERT_EQ(h.handOvers().size(), 2u);
  EXPECT_EQ(h.handOvers()[1].data, Bytes(w.bytes().begin() + 68, w.bytes().end()));
}

// InputData takes a piece whole or not at all. Six pieces of 300 make 1800 bytes, and a seventh
// would reach 2100, above the buffer's 2000, so it is refused and dataEnd stays at 1800.
TEST(GroupStreamParser, FullBufferRefusesInputUntilFramesAreTaken) {
  GroupStreamWriter w;
  for (uint32_t n = 0; n < 8; ++n) w.AddVideoGroup(Video(n), VideoBlock(FRAME_TYPE_P, Pattern(452, uint8_t(n))));
  const Bytes& s = w.bytes();  // 8 groups of 520 bytes
  Harness h(Old4NQH(), 2000);
  size_t fed = 0;
  while (fed < s.size()) {
    uint32_t n = uint32_t(std::min<size_t>(300, s.size() - fed));
    DecodeResult r = h.parser.InputData(s.data() + fed, n);
    if (r == NQ_ERR_BUFFER_FULL) break;
    ASSERT_EQ(r, NQ_OK);
    fed += n;
  }
  EXPECT_EQ(fed, 1800u);
  EXPECT_EQ(h.parser.dataEnd(), 1800u);
  EXPECT_EQ(h.Drain(), 3);
  // Three groups of 520 bytes leave 240 bytes of the fourth. With those moved to the front, the
  // refused 300 bytes now fit.
  EXPECT_EQ(h.parser.dataEnd(), 1800u - 3 * 520);
  EXPECT_EQ(h.parser.InputData(s.data() + fed, 300), NQ_OK);
}

// A block claiming more payload than the buffer can ever hold does not
// wedge the parser: its start word is dropped and the next group found.
TEST(GroupStreamParser, LengthBeyondTheBufferIsSkipped) {
  for (uint32_t bufferSize : {4096u, 0u}) {
    GroupStreamWriter w;
    Block huge = VideoBlock(FRAME_TYPE_I, Pattern(100, 1));
    huge.payloadLengthField = 1600 * 1200 * 3 / 2;
    w.AddVideoGroup(Video(1, PictureSize(1600, 1200)), huge);
    w.AddJunk(Pattern(bufferSize ? 5000 : 10, 0x40));
    w.AddVideoGroup(Video(2), VideoBlock(FRAME_TYPE_I, Pattern(200, 2)));
    Harness h(Old4NQH(), bufferSize);
    h.FeedAll(SplitRandom(w.bytes(), 5, 1000));
    ASSERT_EQ(h.handOvers().size(), 1u) << bufferSize;
    EXPECT_EQ(h.handOvers()[0].video.frameNumber, 2u);
  }
}

// A corrupt length that still fits the buffer, with a caller that feeds
// pieces of one size and retries once after taking frames: the corrupt group
// is given up when it leaves no room for the piece, and the good groups
// after it come out.
TEST(GroupStreamParser, CorruptLengthUnderTheBufferSizeDoesNotWedgeFixedPieces) {
  constexpr uint32_t kBufferSize = 20000;
  for (uint32_t shortBy : {1u, 100u, 3000u}) {
    for (uint32_t piece : {100u, 999u, 4096u, kBufferSize - 1}) {
      SCOPED_TRACE(std::to_string(shortBy) + " short, pieces of " + std::to_string(piece));
      GroupStreamWriter w;
      w.AddVideoGroup(Video(1), VideoBlock(FRAME_TYPE_I, Pattern(300, 1)));
      Block corrupt = VideoBlock(FRAME_TYPE_I, Pattern(200, 2));
      // The group claims 20000 - shortBy bytes but really takes 268, so its claim reaches over the
      // good groups behind it. Since it would fit, its length alone gives no reason to refuse it.
      corrupt.payloadLengthField = kBufferSize - shortBy - 68;  // the group would just fit
      w.AddVideoGroup(Video(2, PictureSize(1600, 1200)), corrupt);
      for (uint32_t n = 3; n < 60; ++n) w.AddVideoGroup(Video(n), VideoBlock(FRAME_TYPE_P, Pattern(452, uint8_t(n))));
      Harness h(Old4NQH(), kBufferSize);
      std::vector<Bytes> pieces;
      // With pieces of 100, a claim of 19900 is completed: after group 1 the buffer grows by 100
      // from 32 bytes and reaches 19932. A claim of 19999 is not, because the next piece would
      // need 20032 bytes. That refusal is what makes the parser give the group up.
      for (size_t at = 0; at < w.bytes().size(); at += piece)
        pieces.push_back(Slice(w, at, std::min<size_t>(at + piece, w.bytes().size())));
      h.FeedAll(pieces);
      ASSERT_FALSE(h.handOvers().empty());
      EXPECT_EQ(h.handOvers().front().video.frameNumber, 1u);
      EXPECT_EQ(h.handOvers().back().video.frameNumber, 59u);
      // The corrupt group is given up, or handed over when the stream holds
      // enough bytes to complete it; either way the groups it swallowed are
      // lost and every group after them comes out.
      std::vector<uint32_t> numbers;
      for (const HandOver& o : h.handOvers()) numbers.push_back(o.video.frameNumber);
      // Index of the first good group after the corrupt one: 2 if frame 2 itself was handed over,
      // otherwise 1. A gap in the numbers is allowed just before this index, while from there on
      // they must rise by one.
      const size_t first = numbers.size() > 1 && numbers[1] == 2 ? 2 : 1;
      ASSERT_GT(numbers.size(), first + 1);
      for (size_t k = first + 1; k < numbers.size(); ++k) EXPECT_EQ(numbers[k], numbers[k - 1] + 1);
    }
  }
}

// A refused piece larger than the whole buffer gives up no group: the
// caller may go on with smaller pieces.
TEST(GroupStreamParser, PieceLargerThanTheBufferGivesUpNothing) {
  GroupStreamWriter w;
  w.AddVideoGroup(Video(1), VideoBlock(FRAME_TYPE_I, Pattern(400, 1)));
  w.AddVideoGroup(Video(2), VideoBlock(FRAME_TYPE_I, Pattern(400, 2)));
  Harness h(Old4NQH(), 1000);
  const Bytes first = Slice(w, 0, 700);  // group 1 and part of group 2
  ASSERT_EQ(h.parser.InputData(first.data(), uint32_t(first.size())), NQ_OK);
  const Bytes huge(1001, 0);
  // No amount of draining could make room for 1001 bytes in a buffer of 1000, so this refusal must
  // not count against the unfinished group. The 232 bytes of group 2 have to survive the Drain
  // that follows.
  EXPECT_EQ(h.parser.InputData(huge.data(), uint32_t(huge.size())), NQ_ERR_BUFFER_FULL);
  EXPECT_EQ(h.Drain(), 1);
  const Bytes rest = Slice(w, 700, w.bytes().size());
  ASSERT_EQ(h.parser.InputData(rest.data(), uint32_t(rest.size())), NQ_OK);
  EXPECT_EQ(h.Drain(), 1);
  ASSERT_EQ(h.handOvers().size(), 2u);
  EXPECT_EQ(h.handOvers()[1].video.frameNumber, 2u);
}

// A group that fills a buffer exactly is still handed over.
TEST(GroupStreamParser, GroupAsLargeAsTheBuffer) {
  GroupStreamWriter w;
  w.AddVideoGroup(Video(1), VideoBlock(FRAME_TYPE_I, Pattern(1000 - 68, 1)));
  Harness h(Old4NQH(), 1000);
  // The second half brings the buffer to exactly 1000 bytes. The room check must refuse only what
  // goes beyond the size, and a complete group must not be given up as too large.
  h.FeedAll(SplitAt(w.bytes(), {500}));
  ASSERT_EQ(h.handOvers().size(), 1u);
}

TEST(GroupStreamParser, ClearBufferMidGroup) {
  GroupStreamWriter w;
  w.AddVideoGroup(Video(1), VideoBlock(FRAME_TYPE_I, Pattern(400, 1)));
  w.AddVideoGroup(Video(2), VideoBlock(FRAME_TYPE_I, Pattern(400, 2)));
  Harness h(Old4NQH());
  // Set before the clearing, so that the last step can show that ClearBuffer drops the data but
  // keeps the settings.
  h.parser.SetSkipAudio(1);
  h.Feed(Slice(w, 0, 300));
  EXPECT_EQ(h.parser.ClearBuffer(), NQ_OK);
  EXPECT_EQ(h.parser.readPos(), 0u);
  EXPECT_EQ(h.parser.dataEnd(), 0u);
  // The rest of group 1 is junk now; group 2 comes out whole.
  h.Feed(Slice(w, 300, w.bytes().size()));
  // The 168 bytes left of group 1 are payload without a start word, so the search runs over them
  // to group 2.
  ASSERT_EQ(h.handOvers().size(), 1u);
  EXPECT_EQ(h.handOvers()[0].video.frameNumber, 2u);
  // The skip flag survives the clearing.
  GroupStreamWriter a;
  a.AddAudioGroup({}, {AudioBlock(Pattern(10, 1))});
  h.Feed(a.bytes());
  EXPECT_EQ(h.handOvers().size(), 1u);
}

TEST(GroupStreamParser, SkipFlagsAndMissingAdapters) {
  GroupStreamWriter w;
  w.AddVideoGroup(Video(1), VideoBlock(FRAME_TYPE_I, Pattern(40, 1)));
  w.AddAudioGroup({.frameNumber = 1}, {AudioBlock(Pattern(40, 2))});
  w.AddVideoGroup(Video(2), VideoBlock(FRAME_TYPE_I, Pattern(40, 3)));
  struct Case {
    const char* name;
    bool video, audio;
    uint32_t skipVideo, skipAudio;
    std::vector<int32_t> kinds;
  } cases[] = {
      {"both", true, true, 0, 0, {1, 0, 1}},        {"skip video", true, true, 1, 0, {0}},
      {"skip audio", true, true, 0, 1, {1, 1}},      {"skip both", true, true, 1, 1, {}},
      {"video adapter only", true, false, 0, 0, {1, 1}}, {"audio adapter only", false, true, 0, 0, {0}},
  };
  // A skipped group, or one without an adapter, is consumed inside GetNextFrame, which goes on to
  // the next group in the same call. With video skipped, the first call therefore already answers
  // kind 0.
  for (const Case& c : cases) {
    Harness h(Old4NQH(), 0, c.video, c.audio);
    h.parser.SetSkipVideo(c.skipVideo);
    h.parser.SetSkipAudio(c.skipAudio);
    ASSERT_EQ(h.parser.InputData(w.bytes().data(), uint32_t(w.bytes().size())), NQ_OK);
    std::vector<int32_t> kinds;
    int32_t kind = -1;
    while (h.parser.GetNextFrame(&kind) == NQ_OK) kinds.push_back(kind);
    EXPECT_EQ(kinds, c.kinds) << c.name;
    EXPECT_EQ(h.parser.dataEnd(), 0u) << c.name;
  }
}

TEST(GroupStreamParser, RefusingAdapterStillConsumesTheGroup) {
  GroupStreamWriter w;
  w.AddVideoGroup(Video(1), VideoBlock(FRAME_TYPE_I, Pattern(40, 1)));
  Harness h(Old4NQH());
  h.video.decodeResult = NQ_ERR_BAD_ARGUMENT;
  ASSERT_EQ(h.parser.InputData(w.bytes().data(), uint32_t(w.bytes().size())), NQ_OK);
  int32_t kind = -1;
  // The adapter's error does not reach the caller. The group counts as taken, so a frame that the
  // decoder refuses cannot hold up the stream.
  EXPECT_EQ(h.parser.GetNextFrame(&kind), NQ_OK);
  EXPECT_EQ(kind, 1);
  EXPECT_EQ(h.parser.GetNextFrame(&kind), NQ_ERR_NEED_MORE_DATA);
}

TEST(GroupStreamParser, JunkIsSkippedUpToTheNextStartWord) {
  GroupStreamWriter w;
  w.AddJunk(Pattern(333, 1));
  w.AddVideoGroup(Video(1), VideoBlock(FRAME_TYPE_I, Pattern(40, 1)));
  // Two start words back to back with no valid group behind them. After each false match the
  // search has to go on close behind it, or it could run past the real group that follows.
  w.AddJunk({1, 0, 0, 0, 1, 0, 0, 0, 0x00, 0x10, 0, 0});
  w.AddVideoGroup(Video(2), VideoBlock(FRAME_TYPE_I, Pattern(40, 2)));
  // 60 bytes is longer than the 48-byte group header, so this tail is searched and cut down, not
  // kept whole.
  w.AddJunk(Pattern(60, 0x90));
  Harness h(Old4NQH());
  h.Feed(w.bytes());
  ASSERT_EQ(h.handOvers().size(), 2u);
  EXPECT_EQ(h.handOvers()[1].video.frameNumber, 2u);
  // Trailing junk leaves only three bytes that may begin a start word (a
  // tail shorter than a group header is kept whole).
  EXPECT_EQ(h.parser.dataEnd(), 3u);
}

TEST(GroupStreamParser, BufferSizeRuleAndSlack) {
  struct Case {
    uint32_t asked, got;
  } cases[] = {{0, 0x100000}, {1, 1}, {4096, 4096}, {0x500000, 0x500000}, {0x500001, 0x100000}, {0xFFFFFFFF, 0x100000}};
  // Sizes from 1 to 0x500000 are taken as given. 0 and anything larger fall back to the default of
  // 0x100000 and still answer NQ_OK, so a caller learns the real size from bufferSize().
  for (const Case& c : cases) {
    GroupStreamParser p;
    ASSERT_EQ(p.SetBufferSize(c.asked), NQ_OK);
    EXPECT_EQ(p.bufferSize(), c.got) << c.asked;
  }
  GroupStreamParser p;
  ASSERT_EQ(p.SetBufferSize(1000), NQ_OK);
  Bytes fill(1000, 0xFF);
  ASSERT_EQ(p.InputData(fill.data(), 1000), NQ_OK);
  EXPECT_EQ(p.InputData(fill.data(), 1), NQ_ERR_BUFFER_FULL);
  // The buffer was filled with 0xFF, so a write past its end would show here. The slack bytes lie
  // beyond the usable size and must stay zero even when the buffer is full.
  for (uint32_t i = 0; i < PARSER_BUFFER_SLACK; ++i) EXPECT_EQ(p.inputBuffer()[1000 + i], 0) << i;
}

TEST(GroupStreamParser, ArgumentChecks) {
  GroupStreamParser p;
  EXPECT_EQ(p.SetDecoders(nullptr, nullptr), NQ_ERR_BAD_ARGUMENT);
  EXPECT_EQ(p.SetHeader(nullptr), NQ_ERR_BAD_ARGUMENT);
  int32_t kind = 5;
  EXPECT_EQ(p.GetNextFrame(nullptr), NQ_ERR_BAD_ARGUMENT);
  // Without storage nothing fits and nothing is found.
  uint8_t byte = 1;
  // Before SetBufferSize the capacity is zero, so even one byte is answered as a full buffer and
  // not as a bad argument. The argument errors for a null pointer or a zero size are checked
  // below, once storage exists.
  EXPECT_EQ(p.InputData(&byte, 1), NQ_ERR_BUFFER_FULL);
  EXPECT_EQ(p.GetNextFrame(&kind), NQ_ERR_NEED_MORE_DATA);
  ASSERT_EQ(p.SetBufferSize(0), NQ_OK);
  EXPECT_EQ(p.InputData(nullptr, 1), NQ_ERR_BAD_ARGUMENT);
  EXPECT_EQ(p.InputData(&byte, 0), NQ_ERR_BAD_ARGUMENT);
}

}  // namespace
}  // namespace nqmvr::test
