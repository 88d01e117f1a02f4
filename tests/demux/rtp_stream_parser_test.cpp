// RTP sessions through the exported functions, with recording adapters in
// place of the decoders: how packets become frames, groups and audio
// blocks, and what every malformed packet does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/bytes.h"
#include "nqmvr.h"
#include "platform/trace.h"
#include "support/group_stream_writer.h"
#include "support/recording_adapters.h"
#include "support/rtp_writer.h"
#include "support/video_header_writer.h"

namespace nqmvr::test {
namespace {

std::vector<std::string> g_traces;
void CaptureTrace(const char* m) { g_traces.emplace_back(m); }

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes b;
  for (const Bytes& p : parts) b.insert(b.end(), p.begin(), p.end());
  return b;
}
Bytes Sc() { return {0, 0, 0, 1}; }

// An SPS NAL unit (no start code) of 176x144 without a VUI, or with a
// frame rate.
Bytes Sps(uint32_t widthMbs = 11, uint32_t heightMbs = 9, uint32_t fps = 0, uint32_t numUnitsInTick = 1,
          uint32_t timeScale = 0) {
  SpsSpec s;
  s.widthMbs = widthMbs;
  s.heightMapUnits = heightMbs;
  if (fps || timeScale) {
    s.vui = 1;
    s.timing = 1;
    s.numUnitsInTick = numUnitsInTick;
    s.timeScale = timeScale ? timeScale : 2 * fps;
  }
  Bytes u = WriteSpsUnit(s);
  return Bytes(u.begin() + 4, u.end());
}
const Bytes kPps = {0x68, 0xCE, 0x38, 0x80};

Bytes Body(size_t n, uint8_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = uint8_t(seed + i * 7);
  return b;
}
Bytes Idr(size_t n = 40, uint8_t seed = 1) { return Cat({{0x65}, Body(n, seed)}); }

// A P slice whose header the slice-header reader reads: first_mb 0, slice
// type 0, PPS 0 (one bit each), 11 bits of frame_num, 14 bits of POC lsb.
Bytes PSlice(uint32_t pocLsb, uint8_t nalHeader = 0x41, size_t tail = 20) {
  uint64_t bits = 0b111ull << 25 | uint64_t(pocLsb & 0x3FFF);  // 28 bits
  Bytes b{nalHeader, uint8_t(bits >> 20), uint8_t(bits >> 12), uint8_t(bits >> 4), uint8_t(bits << 4 | 0x8)};
  Bytes t = Body(tail, 9);
  b.insert(b.end(), t.begin(), t.end());
  return b;
}
Bytes BSlice() { return PSlice(2, 0x01); }

struct RtpHandle : testing::Test {
  RecordingComponents rec;
  NQ_MVR_Handle* handle = nullptr;
  RtpSender video{96, 100};

  void Open(uint16_t videoFormat = VIDEO_H264_VARIANT, uint16_t audioFormat = AUDIO_G711_ULAW,
            uint32_t bufferSize = 0, uint32_t audioBitRate = 64000) {
    MediaHeaderBytes h = MakeMediaHeader(NewMediaHeader{
        .systemFormat = SYSTEM_RTP, .videoFormat = videoFormat, .audioFormat = audioFormat,
        .audioBitRate = audioBitRate});
    ASSERT_EQ(NQ_MVR_CreateHandle(h.data(), 0, bufferSize, &handle), 1);
  }
  void TearDown() override {
    if (handle) NQ_MVR_DestroyHandle(handle);
  }
  uint32_t LastError() {
    uint32_t e = 0;
    NQ_MVR_GetLastError(handle, &e);
    return e;
  }
  int Input(const Bytes& p) { return NQ_MVR_InputData(handle, p.data(), uint32_t(p.size())); }
  // Feeds the packets and takes every frame.
  std::vector<DecodedFrame> Run(const std::vector<Bytes>& packets) {
    for (const Bytes& p : packets) EXPECT_EQ(Input(p), 1);
    std::vector<DecodedFrame> frames;
    DecodedFrame f{};
    while (NQ_MVR_GetOneFrame(handle, &f) == 1) frames.push_back(f);
    EXPECT_EQ(LastError(), 11u);
    return frames;
  }
  const std::vector<HandOver>& log() { return rec.log().handOvers; }
  Bytes V(const Bytes& payload, uint32_t ts = 9000, bool marker = false) { return video.Packet(payload, ts, marker); }
};

// The frame a parser builds: FrameHeader, then the start-code-form bytes.
Bytes Built(uint16_t frameType, const Bytes& data, uint32_t flags = 21) {
  Bytes b(20);
  MakeBuiltFrameHeader(frameType, flags, uint32_t(data.size())).Write(b.data());
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

TEST_F(RtpHandle, IdrFromParameterSetsAndFragments) {
  Open();
  const Bytes idr = Idr(100);
  std::vector<Bytes> packets = {V(Sps()), V(kPps)};
  for (const Bytes& f : FuA(idr, 40)) packets.push_back(V(f, 18000));
  ASSERT_EQ(packets.size(), 5u);
  std::vector<DecodedFrame> frames = Run(packets);
  ASSERT_EQ(frames.size(), 1u);
  ASSERT_EQ(log().size(), 1u);
  const HandOver& h = log()[0];
  EXPECT_EQ(h.data, Built(FRAME_TYPE_I, Cat({Sc(), Sps(), Sc(), kPps, Sc(), idr})));
  EXPECT_EQ(h.video.groupMode, GROUP_MODE_KEY);
  EXPECT_EQ(h.video.blockCount, 1u);
  EXPECT_EQ(h.video.variant, VIDEO_H264_VARIANT);
  EXPECT_EQ(h.video.width, 176u);
  EXPECT_EQ(h.video.height, 144u);
  EXPECT_EQ(h.video.frameNumber, 1u);
  EXPECT_EQ(h.video.timeStampMs, 200u);
  EXPECT_EQ(h.video.frameIntervalMs, 40u);  // no frame rate in the SPS
}

// Aggregation packets carry the parameter sets of standard senders: their
// units are taken one by one, as if each had come alone.
TEST_F(RtpHandle, StapAUnitsAreTakenInOrder) {
  Open();
  const Bytes idr = Idr(60, 3);
  const Bytes p = PSlice(2);
  struct Case {
    const char* name;
    std::vector<Bytes> packets;
    std::vector<Bytes> frames;
  } cases[] = {
      {"parameter sets, then a slice", {StapA({Sps(), kPps}), idr},
       {Built(FRAME_TYPE_I, Cat({Sc(), Sps(), Sc(), kPps, Sc(), idr}))}},
      {"all in one", {StapA({Sps(), kPps, idr})}, {Built(FRAME_TYPE_I, Cat({Sc(), Sps(), Sc(), kPps, Sc(), idr}))}},
      {"two frames in one: the second waits for the next call", {StapA({Sps(), idr, p})},
       {Built(FRAME_TYPE_I, Cat({Sc(), Sps(), Sc(), idr})), Built(FRAME_TYPE_P, Cat({Sc(), p}))}},
      {"delimiters skipped, empty units passed over", {StapA({{0x09, 0xF0}, {}, Sps(), idr})},
       {Built(FRAME_TYPE_I, Cat({Sc(), Sps(), Sc(), idr}))}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rec.log().handOvers.clear();
    std::vector<Bytes> packets;
    for (const Bytes& payload : c.packets) packets.push_back(V(payload));
    EXPECT_EQ(Run(packets).size(), c.frames.size());
    ASSERT_EQ(log().size(), c.frames.size());
    for (size_t i = 0; i < c.frames.size(); ++i) EXPECT_EQ(log()[i].data, c.frames[i]) << i;
  }
}

TEST_F(RtpHandle, StapAWithASizeRunningPastThePacketKeepsTheUnitsBefore) {
  Open();
  Bytes stap = StapA({Sps(), kPps});
  stap.insert(stap.end(), {0x00, 0x50, 0x65, 1, 2, 3});  // a unit of 80 bytes, 4 there
  const Bytes idr = Idr();
  Run({V(stap), V(idr)});
  ASSERT_EQ(log().size(), 1u);
  EXPECT_EQ(log()[0].data, Built(FRAME_TYPE_I, Cat({Sc(), Sps(), Sc(), kPps, Sc(), idr})));

  // A one-byte remainder cannot hold a size; nested aggregates and
  // fragments are not units.
  rec.log().handOvers.clear();
  Bytes odd = StapA({Sps(), StapA({kPps}), FuA(Idr(), 10)[0]});
  odd.push_back(0);
  Run({V(odd), V(idr)});
  ASSERT_EQ(log().size(), 1u);
  EXPECT_EQ(log()[0].data, Built(FRAME_TYPE_I, Cat({Sc(), Sps(), Sc(), idr})));
}

// A start fragment keeps at most 70 bytes under way (the header space and
// the parameter sets ahead of the frame); more is taken as the rest of a
// broken frame.
TEST_F(RtpHandle, FragmentStartDiscardsWhatIsUnderWayPastSeventyBytes) {
  Open();
  const Bytes idr = Idr(50);
  const size_t ahead = 20 + 4 + Sps().size() + 4 + kPps.size() + 4;
  for (size_t under : {70u, 71u}) {
    SCOPED_TRACE(under);
    rec.log().handOvers.clear();
    const Bytes sei = Cat({{0x06}, Body(under - ahead - 1, 5)});
    std::vector<Bytes> packets = {V(Sps()), V(kPps), V(sei)};
    for (const Bytes& f : FuA(idr, 20)) packets.push_back(V(f));
    Run(packets);
    ASSERT_EQ(log().size(), 1u);
    EXPECT_EQ(log()[0].data, Built(FRAME_TYPE_I, under == 70 ? Cat({Sc(), Sps(), Sc(), kPps, Sc(), sei, Sc(), idr})
                                                             : Cat({Sc(), idr})));
  }
}

TEST_F(RtpHandle, MissingEndFragmentLeavesTheFrameToTheNextSlice) {
  Open();
  const Bytes idr = Idr(60);
  std::vector<Bytes> fragments = FuA(idr, 25);
  const Bytes p = PSlice(2);
  // The end fragment is lost (a sequence gap, which the parser does not
  // see): the next slice completes one frame of both.
  Run({V(Sps()), V(fragments[0]), V(fragments[1]), V(p)});
  ASSERT_EQ(log().size(), 1u);
  Bytes partial(idr.begin(), idr.begin() + 51);
  EXPECT_EQ(log()[0].data, Built(FRAME_TYPE_I, Cat({Sc(), Sps(), Sc(), partial, Sc(), p})));
}

// Sequence numbers are not looked at: a wrap is seamless, duplicates are
// taken twice, reordered packets in arrival order.
TEST_F(RtpHandle, SequenceNumbersAreNotLookedAt) {
  Open();
  RtpSender wrapping(96, 65534);
  const Bytes idr = Idr(90);
  std::vector<Bytes> packets = {wrapping.Packet(Sps(), 0)};
  for (const Bytes& f : FuA(idr, 30)) packets.push_back(wrapping.Packet(f, 0));
  EXPECT_EQ(wrapping.nextSequence(), 2u);  // 65534, 65535, 0, 1
  const Bytes p1 = PSlice(2), p2 = PSlice(2, 0x41, 30);
  const Bytes dup = wrapping.Packet(p1, 3600);
  const Bytes second = wrapping.Packet(p2, 7200);
  packets.insert(packets.end(), {second, dup, dup});
  Run(packets);
  ASSERT_EQ(log().size(), 4u);
  EXPECT_EQ(log()[0].data, Built(FRAME_TYPE_I, Cat({Sc(), Sps(), Sc(), idr})));
  EXPECT_EQ(log()[1].data, Built(FRAME_TYPE_P, Cat({Sc(), p2})));
  EXPECT_EQ(log()[2].data, Built(FRAME_TYPE_P, Cat({Sc(), p1})));
  EXPECT_EQ(log()[3].data, log()[2].data);
  EXPECT_EQ(log()[3].video.frameNumber, 4u);
}

// Packets too short for their own headers, or whose lengths run past the
// packet, are dropped whole; the frame under way is untouched.
TEST_F(RtpHandle, MalformedPacketsAreDropped) {
  Open();
  auto withHeader = [&](RtpHeader h, const Bytes& payload) { return video.Packet(h, payload); };
  RtpHeader padded;
  padded.padding = 4;
  Bytes padRunsPast = V(Sps());
  padRunsPast[0] |= 0x20;
  padRunsPast.back() = uint8_t(padRunsPast.size() - 11);
  RtpHeader csrc;
  csrc.csrc = {1, 2, 3};
  Bytes csrcRunsPast = withHeader(csrc, {});
  csrcRunsPast[0] = 0x8F;
  RtpHeader ext;
  ext.extension = true;
  ext.extensionData = Bytes(8, 0xEE);
  ext.extensionWords = 100;  // 400 bytes announced
  RtpHeader shortExt;
  shortExt.extension = true;
  Bytes extCut = withHeader(shortExt, {});
  extCut.resize(14);
  const std::vector<Bytes> bad = {
      Bytes(11, 0x80),
      V({}),                                  // header alone: no NAL header byte
      withHeader(padded, {}),                 // padding leaves no payload
      padRunsPast,                            // padding into the header
      csrcRunsPast,                           // 15 CSRC announced
      withHeader(ext, Idr()),                 // extension runs past the packet
      extCut,                                 // extension header cut short
      V(Bytes{0x7C}),                         // FU-A without its header byte: discards the frame
  };
  const Bytes idr = Idr();
  for (size_t i = 0; i < bad.size(); ++i) {
    SCOPED_TRACE(i);
    rec.log().handOvers.clear();
    Run({V(Sps()), bad[i], V(idr)});
    ASSERT_EQ(log().size(), 1u);
    const bool discards = i + 1 == bad.size();
    EXPECT_EQ(log()[0].data, Built(FRAME_TYPE_I, discards ? Cat({Sc(), idr}) : Cat({Sc(), Sps(), Sc(), idr})));
  }
}

// CSRC lists, header extensions and padding are not payload.
TEST_F(RtpHandle, PayloadLiesBehindCsrcListAndExtensionAndAheadOfPadding) {
  Open();
  RtpHeader h;
  h.csrc = {0x11111111, 0x22222222};
  h.extension = true;
  h.extensionProfile = 0xBEDE;
  h.extensionData = Bytes(8, 0x77);
  h.padding = 4;
  const Bytes idr = Idr(30);
  Run({video.Packet(h, Sps()), video.Packet(h, idr)});
  ASSERT_EQ(log().size(), 1u);
  EXPECT_EQ(log()[0].data, Built(FRAME_TYPE_I, Cat({Sc(), Sps(), Sc(), idr})));
}

TEST_F(RtpHandle, InformationPacketSetsTheWallClockAndPFramesAdvanceIt) {
  Open();
  RtpSender info(112);
  const uint32_t t0 = 0xFFFF0000;  // the P frame's time stamp wraps
  std::vector<DecodedFrame> frames =
      Run({V(Sps(11, 9, 30), t0), V(Idr(), t0), info.Packet(InformationHeader(DateTimeDescriptor({})), {}),
           V(PSlice(2), t0 + 90000)});
  ASSERT_EQ(frames.size(), 2u);
  const VideoFrameInfo& i = log()[0].video;
  EXPECT_EQ(i.year, 0u);
  EXPECT_EQ(i.frameIntervalMs, 33u);
  const VideoFrameInfo& p = log()[1].video;
  EXPECT_EQ(p.groupMode, GROUP_MODE_ANCHOR);
  EXPECT_EQ(p.year, 2009u);
  EXPECT_EQ(p.month, 3u);
  EXPECT_EQ(p.day, 29u);
  EXPECT_EQ(p.hour, 8u);
  EXPECT_EQ(p.minute, 55u);
  EXPECT_EQ(p.second, 16u);
  EXPECT_EQ(p.millisecond, 300u);
  EXPECT_EQ(frames[1].second, 16u);
}

// The frame interval from the SPS timing: the rate in floating point,
// clamped before it becomes an integer; no rate gives 40 ms.
TEST_F(RtpHandle, FrameIntervalFromTheSpsTiming) {
  Open();
  struct Case {
    uint32_t numUnitsInTick, timeScale, intervalMs;
  } cases[] = {
      {1001, 60000, 34},       // 29.97: 29 frames a second
      {1, 50, 40},             // 25
      {0x80000000u, 50, 40},   // the doubled divisor wraps to 0: 25
      {1, 0xFFFFFFFFu, 0},     // a rate past every frame interval
      {1000, 1, 40},           // below one frame a second: no rate
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.numUnitsInTick);
    rec.log().handOvers.clear();
    Run({V(Sps(11, 9, 0, c.numUnitsInTick, c.timeScale)), V(Idr())});
    ASSERT_EQ(log().size(), 1u);
    EXPECT_EQ(log()[0].video.frameIntervalMs, c.intervalMs);
  }
}

TEST_F(RtpHandle, WallClockCarriesIntoTheNextMonthAndYear) {
  struct Case {
    DescriptorDateTime start;
    uint32_t ticks;
    DescriptorDateTime end;
  } cases[] = {
      {{2009, 2, 28, 23, 59, 59, 900}, 18000, {2009, 3, 1, 0, 0, 0, 100}},
      {{2008, 2, 28, 23, 59, 59, 900}, 18000, {2008, 2, 29, 0, 0, 0, 100}},
      {{2000, 2, 29, 23, 59, 59, 900}, 18000, {2000, 3, 1, 0, 0, 0, 100}},
      {{2009, 12, 31, 23, 0, 0, 0}, 90000 * 3600, {2010, 1, 1, 0, 0, 0, 0}},
      {{2009, 4, 30, 12, 0, 0, 0}, 90000 * 60, {2009, 4, 30, 12, 1, 0, 0}},
  };
  for (const Case& c : cases) {
    RecordingComponents local;
    NQ_MVR_Handle* h = nullptr;
    MediaHeaderBytes header = MakeMediaHeader(NewMediaHeader{.systemFormat = SYSTEM_RTP});
    ASSERT_EQ(NQ_MVR_CreateHandle(header.data(), 0, 0, &h), 1);
    RtpSender v(96), info(112);
    for (const Bytes& p : {info.Packet(InformationHeader(DateTimeDescriptor(c.start)), {}), v.Packet(Sps(), 1000),
                           v.Packet(Idr(), 1000), v.Packet(PSlice(2), 1000 + c.ticks)})
      ASSERT_EQ(NQ_MVR_InputData(h, p.data(), uint32_t(p.size())), 1);
    DecodedFrame f{};
    while (NQ_MVR_GetOneFrame(h, &f) == 1) {
    }
    NQ_MVR_DestroyHandle(h);
    ASSERT_EQ(local.log().handOvers.size(), 2u);
    const VideoFrameInfo& p = local.log().handOvers[1].video;
    EXPECT_EQ((std::vector<uint32_t>{p.year, p.month, p.day, p.hour, p.minute, p.second, p.millisecond}),
              (std::vector<uint32_t>{c.end.year, c.end.month, c.end.day, c.end.hour, c.end.minute, c.end.second,
                                     c.end.millisecond}));
  }
}

// Before the first anchor frame there is no time stamp to count from: a P
// frame that opens the session leaves the clock alone.
TEST_F(RtpHandle, FirstPFrameDoesNotAdvanceTheClock) {
  Open();
  RtpSender info(112);
  Run({info.Packet(InformationHeader(DateTimeDescriptor({})), {}), V(PSlice(2), 0x40000000),
       V(PSlice(4), 0x40000000 + 9000)});
  ASSERT_EQ(log().size(), 2u);
  EXPECT_EQ(log()[0].video.second, 15u);
  EXPECT_EQ(log()[0].video.millisecond, 300u);
  EXPECT_EQ(log()[1].video.millisecond, 400u);
}

TEST_F(RtpHandle, InformationPacketForms) {
  const DescriptorDateTime other{2011, 7, 4, 1, 2, 3, 4};
  const Bytes date = DateTimeDescriptor({});
  const Bytes unknown = {0x41, 4, 'N', 'Q', 0, 0};
  struct Case {
    const char* name;
    RtpHeader header;
    Bytes payload;
    bool taken;
    bool markTrace;
    size_t cut = 0;  // bytes cut off the packet's end
  };
  RtpHeader noExtension;
  noExtension.payloadType = 112;
  RtpHeader zeroLength = InformationHeader(date);
  zeroLength.extensionWords = 0;
  Case cases[] = {
      {"plain", InformationHeader(date), {}, true, false},
      {"profile 2, after another tag", InformationHeader(Cat({unknown, date}), 2), {}, true, false},
      {"descriptors past the extension's own length", zeroLength, {}, false, false},
      {"profile 3", InformationHeader(date, 3), {}, false, false},
      {"no extension bit", noExtension, Cat({{0, 1, 0, 4}, date}), false, false},
      {"other mark", InformationHeader(DateTimeDescriptor({}, "XY")), {}, true, true},
      {"descriptors run on into the payload", InformationHeader(unknown), date, true, false},
      {"a date that runs past the packet", InformationHeader(Cat({unknown, date})), {}, false, false, 3},
  };
  platform::SetTraceSinkForTesting(CaptureTrace);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_traces.clear();
    RecordingComponents local;
    NQ_MVR_Handle* h = nullptr;
    MediaHeaderBytes header = MakeMediaHeader(NewMediaHeader{.systemFormat = SYSTEM_RTP});
    ASSERT_EQ(NQ_MVR_CreateHandle(header.data(), 0, 0, &h), 1);
    RtpSender v(96), info(112);
    RtpHeader first = InformationHeader(DateTimeDescriptor(other));
    Bytes second = info.Packet(c.header, c.payload);
    second.resize(second.size() - c.cut);
    for (const Bytes& p : {info.Packet(first, {}), second, v.Packet(Sps(), 0), v.Packet(Idr(), 0)})
      ASSERT_EQ(NQ_MVR_InputData(h, p.data(), uint32_t(p.size())), 1);
    DecodedFrame f{};
    while (NQ_MVR_GetOneFrame(h, &f) == 1) {
    }
    NQ_MVR_DestroyHandle(h);
    ASSERT_EQ(local.log().handOvers.size(), 1u);
    const VideoFrameInfo& i = local.log().handOvers[0].video;
    EXPECT_EQ(i.year, c.taken ? 2009u : 2011u);
    EXPECT_EQ(i.millisecond, c.taken ? 300u : 4u);
    EXPECT_EQ(g_traces.size(), c.markTrace ? 1u : 0u);
    if (c.markTrace && !g_traces.empty()) {
      EXPECT_EQ(g_traces[0], "Morvane: company mark is not correct!\n");
    }
  }
  platform::SetTraceSinkForTesting(nullptr);
}

TEST_F(RtpHandle, PFrameHeldForItsBFrame) {
  Open();
  const Bytes p = PSlice(6), b = BSlice(), p2 = PSlice(10), p3 = PSlice(14);
  RtpSender audio(0);
  // The P slice after the I frame says B frames follow; one B frame joins
  // its anchor, a second one finds no anchor held and is dropped. An audio
  // packet leaves the held P frame waiting for its B frame; a P frame that
  // waits in vain goes on alone before the next anchor, and that anchor's
  // hand-over waits for the next call.
  Run({V(Sps(11, 9, 25), 0), V(Idr(), 0), V(p, 10800), V(b, 3600), V(BSlice(), 7200), V(p2, 21600),
       audio.Packet(Body(160, 1), 800), V(b, 14400), V(p3, 28800), V(Idr(40, 5), 36000)});
  ASSERT_EQ(log().size(), 6u);
  const HandOver& group = log()[1];
  EXPECT_EQ(group.data, Cat({Built(FRAME_TYPE_P, Cat({Sc(), p})), Built(FRAME_TYPE_B, Cat({Sc(), b}))}));
  EXPECT_EQ(group.video.groupMode, GROUP_MODE_ANCHOR_1B);
  EXPECT_EQ(group.video.blockCount, 2u);
  EXPECT_EQ(group.video.timeStampMs, 3600u / 90 - 40);
  EXPECT_EQ(group.video.frameNumber, 3u);
  EXPECT_EQ(log()[2].kind, 0);
  EXPECT_EQ(log()[2].data, Body(160, 1));
  const HandOver& acrossAudio = log()[3];
  EXPECT_EQ(acrossAudio.data, Cat({Built(FRAME_TYPE_P, Cat({Sc(), p2})), Built(FRAME_TYPE_B, Cat({Sc(), b}))}));
  EXPECT_EQ(acrossAudio.video.groupMode, GROUP_MODE_ANCHOR_1B);
  EXPECT_EQ(acrossAudio.video.frameNumber, 6u);
  const HandOver& alone = log()[4];
  EXPECT_EQ(alone.data, Built(FRAME_TYPE_P, Cat({Sc(), p3})));
  EXPECT_EQ(alone.video.groupMode, GROUP_MODE_ANCHOR);
  EXPECT_EQ(alone.video.blockCount, 1u);
  EXPECT_EQ(alone.video.frameNumber, 7u);
  EXPECT_EQ(alone.video.timeStampMs, 28800u / 90);
  EXPECT_EQ(log()[5].data, Built(FRAME_TYPE_I, Cat({Sc(), Idr(40, 5)})));
  EXPECT_EQ(log()[5].video.groupMode, GROUP_MODE_KEY);
  EXPECT_EQ(log()[5].video.frameNumber, 8u);
  EXPECT_EQ(log()[5].video.timeStampMs, 36000u / 90);
}

TEST_F(RtpHandle, AudioBlocks) {
  struct Case {
    uint16_t format;
    uint32_t payloadType;
    uint32_t timeStamp;
    Bytes payload;
    Bytes block;  // empty: dropped
    uint32_t timeStampMs;
  } cases[] = {
      {AUDIO_G711_ULAW, 0, 8000, Body(160, 1), Body(160, 1), 1000},
      {AUDIO_G711_ALAW, 14, 16000, Body(80, 2), Body(80, 2), 2000},
      {AUDIO_MPEG, 14, 90000, Cat({{0, 0, 0, 0}, Body(144, 3)}), Body(144, 3), 1000},
      {AUDIO_MPEG, 0, 90000, {0, 0, 0, 0}, {}, 0},
      {AUDIO_G711_ULAW, 8, 8000, Body(160, 1), {}, 0},
      {AUDIO_G711_ULAW, 0, 8000, {}, {}, 0},
  };
  for (const Case& c : cases) {
    RecordingComponents local;
    NQ_MVR_Handle* h = nullptr;
    MediaHeaderBytes header = MakeMediaHeader(
        NewMediaHeader{.systemFormat = SYSTEM_RTP, .videoFormat = 0, .audioFormat = c.format, .audioBitRate = 64000});
    ASSERT_EQ(NQ_MVR_CreateHandle(header.data(), 0, 0, &h), 1);
    RtpSender a(c.payloadType), v(96);
    for (const Bytes& p : {v.Packet(Sps(), 0), v.Packet(Idr(), 0), a.Packet(c.payload, c.timeStamp)})
      ASSERT_EQ(NQ_MVR_InputData(h, p.data(), uint32_t(p.size())), 1);
    DecodedFrame f{};
    uint32_t n = 0;
    while (NQ_MVR_GetOneFrame(h, &f) == 1) ++n;
    NQ_MVR_DestroyHandle(h);
    const auto& log = local.log().handOvers;
    // An audio-only header: video packets are dropped.
    ASSERT_EQ(log.size(), c.block.empty() ? 0u : 1u);
    EXPECT_EQ(n, log.size());
    if (log.empty()) continue;
    EXPECT_EQ(log[0].data, c.block);
    const AudioFrameInfo& i = log[0].audio;
    EXPECT_EQ(i.timeStampMs, c.timeStampMs);
    EXPECT_EQ(i.blockLength, c.block.size());
    EXPECT_EQ(i.blockCount, 1u);
    EXPECT_EQ(i.channels, 1u);
    EXPECT_EQ(i.bitsPerSample, 16u);
    EXPECT_EQ(i.lawFlag, c.format == AUDIO_G711_ALAW ? 1u : 0u);
    EXPECT_EQ(i.sampleRate, c.format == AUDIO_MPEG ? 32000u : 8000u);
    EXPECT_EQ(i.bitRate, c.format == AUDIO_MPEG ? 32000u : 64000u);
  }
}

TEST_F(RtpHandle, Mpeg4FramesEndAtTheMarkerBit) {
  Open(VIDEO_MPEG4, 0);
  VolSpec vol;
  vol.width = 352;
  vol.height = 288;
  const Bytes vos = {0, 0, 1, 0xB0, 1};
  const Bytes iVop = Cat({{0, 0, 1, 0xB6, 0x00}, Body(50, 4)});
  const Bytes pVop = Cat({{0, 0, 1, 0xB6, 0x40}, Body(30, 5)});
  const Bytes first = Cat({vos, WriteVol(vol), iVop});
  const size_t third = first.size() / 3;
  Run({V(Bytes(first.begin(), first.begin() + long(third))),
       V(Bytes(first.begin() + long(third), first.begin() + long(2 * third))),
       V(Bytes(first.begin() + long(2 * third), first.end()), 3000, true), V(pVop, 6000, true)});
  ASSERT_EQ(log().size(), 2u);
  EXPECT_EQ(log()[0].data, Built(FRAME_TYPE_I, first, 0));
  EXPECT_EQ(log()[0].video.width, 352u);
  EXPECT_EQ(log()[0].video.groupMode, GROUP_MODE_KEY);
  EXPECT_EQ(log()[0].video.variant, 0u);
  EXPECT_EQ(log()[1].data, Built(FRAME_TYPE_P, pVop, 0));
}

TEST_F(RtpHandle, BufferSizes) {
  // Below one node of 8192 bytes there is no room for any packet.
  Open(VIDEO_H264_VARIANT, AUDIO_G711_ULAW, 4096);
  EXPECT_EQ(Input(V(Sps())), 0);
  EXPECT_EQ(LastError(), 10u);
  NQ_MVR_DestroyHandle(handle);
  handle = nullptr;

  // Two nodes: two packets queue, a third waits for room; a packet longer
  // than a node is taken whole; a frame longer than the buffer loses what
  // does not fit.
  Open(VIDEO_H264_VARIANT, AUDIO_G711_ULAW, 16384);
  const Bytes big = Idr(20000, 6);
  std::vector<Bytes> fragments = FuA(big, 9000);
  EXPECT_EQ(Input(V(Sps())), 1);
  EXPECT_EQ(Input(V(fragments[0])), 1);
  EXPECT_EQ(Input(V(fragments[1])), 0);
  EXPECT_EQ(LastError(), 10u);
  DecodedFrame f{};
  EXPECT_EQ(NQ_MVR_GetOneFrame(handle, &f), 0);
  EXPECT_EQ(Input(V(fragments[1])), 1);
  EXPECT_EQ(Input(V(fragments[2])), 1);
  EXPECT_EQ(NQ_MVR_GetOneFrame(handle, &f), 1);
  ASSERT_EQ(log().size(), 1u);
  // The middle fragment did not fit.
  EXPECT_EQ(log()[0].data, Built(FRAME_TYPE_I, Cat({Sc(), Sps(), Sc(), Bytes(big.begin(), big.begin() + 9001),
                                                    Bytes(big.begin() + 18001, big.end())})));
}

TEST_F(RtpHandle, HeaderChoicesAndSettings) {
  // Motion JPEG has no RTP form here; an audio-only header opens.
  MediaHeaderBytes mjpeg = MakeMediaHeader(
      NewMediaHeader{.systemFormat = SYSTEM_RTP, .videoFormat = VIDEO_MJPEG, .audioFormat = AUDIO_G711_ULAW});
  NQ_MVR_Handle* h = nullptr;
  EXPECT_EQ(NQ_MVR_CreateHandle(mjpeg.data(), 0, 0, &h), 0);
  EXPECT_EQ(h, nullptr);
  Open(0, AUDIO_G711_ALAW);
  const uint8_t key[16] = {};
  EXPECT_EQ(NQ_MVR_SetSecretKey(handle, 1, key, 128), 0);
  EXPECT_EQ(LastError(), 6u);
  EXPECT_EQ(NQ_MVR_SetSecretKey(handle, 2, key, 128), 0);
  EXPECT_EQ(LastError(), 1u);
  EXPECT_EQ(NQ_MVR_SetSkipAudio(handle, 1), 1);
  RtpSender a(0);
  EXPECT_TRUE(Run({a.Packet(Body(80, 1), 0)}).empty());
  EXPECT_EQ(NQ_MVR_SetSkipAudio(handle, 0), 1);
  EXPECT_EQ(Run({a.Packet(Body(80, 1), 0)}).size(), 1u);
}

TEST_F(RtpHandle, SkipVideoAndClearBuffer) {
  Open();
  EXPECT_EQ(NQ_MVR_SetSkipVideo(handle, 1), 1);
  EXPECT_TRUE(Run({V(Sps()), V(Idr())}).empty());
  EXPECT_EQ(NQ_MVR_SetSkipVideo(handle, 0), 1);
  // Clearing drops the frame under way; queued packets stay.
  const Bytes idr = Idr();
  EXPECT_TRUE(Run({V(Sps()), V(FuA(idr, 20)[0])}).empty());
  ASSERT_EQ(Input(V(Sps())), 1);
  ASSERT_EQ(Input(V(idr)), 1);
  EXPECT_EQ(NQ_MVR_ClearBuffer(handle), 1);
  EXPECT_EQ(Run({}).size(), 1u);
  ASSERT_EQ(log().size(), 1u);
  EXPECT_EQ(log()[0].data, Built(FRAME_TYPE_I, Cat({Sc(), Sps(), Sc(), idr})));
}

}  // namespace
}  // namespace nqmvr::test
