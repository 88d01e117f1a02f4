// The transport-stream parser on streams of our own writer, with recording
// adapters: tables, PES assembly, grouping, the one-hand-over-per-call rule
// and what damaged input does.
#include "demux/ts_stream_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/bytes.h"
#include "support/recording_adapters.h"
#include "support/ts_writer.h"

namespace nqmvr::test {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint16_t kPmtPid = 0x100, kVideoPid = 0x101, kAudioPid = 0x102;

Bytes Header(uint16_t video, uint16_t audio) {
  Bytes h(40, 0);
  store_le32(h.data(), 0x52565A51);
  store_le16(h.data() + 8, 3);
  store_le16(h.data() + 10, video);
  store_le16(h.data() + 12, audio);
  store_le32(h.data() + 20, 64000);
  return h;
}

// MSB-first bits for hand-made H.264 headers.
struct Bits {
  Bytes bytes;
  int used = 8;
  void Put(uint32_t v, int n) {
    for (int i = n - 1; i >= 0; --i) {
      if (used == 8) bytes.push_back(0), used = 0;
      bytes.back() |= uint8_t(((v >> i) & 1) << (7 - used++));
    }
  }
  void Ue(uint32_t v) {
    int n = 0;
    while ((v + 1) >> (n + 1)) ++n;
    Put(0, n);
    Put(v + 1, n + 1);
  }
  Bytes Done() {
    Put(1, 1);  // stop bit
    return bytes;
  }
};

Bytes Nal(uint8_t header, const Bytes& body) {
  Bytes b = {0, 0, 0, 1, header};
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

// An SPS of 176 x 144 that the transport-stream reader accepts.
Bytes Sps() {
  Bits s;
  s.Put(66, 8), s.Put(0, 8), s.Put(30, 8);
  s.Put(1, 1);             // seq_parameter_set_id 0
  s.Ue(0), s.Put(1, 1);    // log2_max_frame_num_minus4, POC type 0
  s.Ue(0), s.Ue(1), s.Put(0, 1);
  s.Ue(10), s.Ue(8);       // 11 x 9 macroblocks
  s.Put(1, 1), s.Put(1, 1), s.Put(0, 1), s.Put(0, 1);  // frame_mbs_only, direct8x8, no crop, no VUI
  return Nal(0x67, s.Done());
}

// A slice NAL: slice_type and pic_order_cnt_lsb as the reader sees them.
Bytes Slice(uint8_t header, uint32_t sliceType, uint32_t pocLsb, uint8_t fill) {
  Bits s;
  s.Put(1, 1), s.Ue(sliceType), s.Put(1, 1), s.Put(0, 11), s.Put(pocLsb, 14);
  Bytes b = s.Done();
  b.resize(b.size() + 300, fill);
  return Nal(header, b);
}

Bytes Concat(const Bytes& a, const Bytes& b) {
  Bytes r = a;
  r.insert(r.end(), b.begin(), b.end());
  return r;
}

Bytes AudioBlock(int n, size_t size = 320) {
  Bytes b(size);
  for (size_t i = 0; i < size; ++i) b[i] = uint8_t(n * 41 + i * 7);
  return b;
}

TsPesOptions At(uint64_t pts90k) {
  TsPesOptions o;
  o.pts90k = pts90k;
  return o;
}

void Tables(TsWriter& w, uint8_t audioType = 0x90) {
  w.Pat(1, kPmtPid);
  w.Pmt(kPmtPid, 1, {{0x1B, kVideoPid, {}}, {audioType, kAudioPid, {0x0A, 0x04, 'e', 'n', 'g', 0}}});
}

class TsParserTest : public testing::Test {
 protected:
  void SetUp() override { Open(Header(1, 0x7110)); }
  void Open(const Bytes& header, uint32_t bufferSize = 0) {
    parser.reset(new TsStreamParser());
    ASSERT_EQ(parser->SetBufferSize(bufferSize), NQ_OK);
    ASSERT_EQ(parser->SetHeader(header.data()), NQ_OK);
    ASSERT_EQ(parser->SetDecoders(&video, &audio), NQ_OK);
  }
  // Queues the stream in pieces and takes every hand-over: one per call.
  void Run(const Bytes& s, size_t chunk = SIZE_MAX) {
    for (size_t off = 0; off < s.size(); off += chunk) {
      const size_t n = std::min(chunk, s.size() - off);
      ASSERT_EQ(parser->InputData(s.data() + off, uint32_t(n)), NQ_OK);
      Take();
    }
  }
  void Take() {
    int32_t kind = -1;
    for (size_t before = log.handOvers.size(); parser->GetNextFrame(&kind) == NQ_OK;) {
      ASSERT_EQ(log.handOvers.size(), before + 1) << "one hand-over per call";
      EXPECT_EQ(kind, log.handOvers.back().kind);
      before = log.handOvers.size();
    }
  }
  std::vector<Bytes> AudioData() const {
    std::vector<Bytes> r;
    for (const HandOver& h : log.handOvers)
      if (h.kind == 0) r.push_back(h.data);
    return r;
  }

  HandOverLog log;
  RecordingVideoDecoder video{&log};
  RecordingAudioDecoder audio{&log};
  std::unique_ptr<TsStreamParser> parser;
};

TEST_F(TsParserTest, BufferSizeAndSetup) {
  struct Case {
    uint32_t requested, size;
  } cases[] = {{1000, 1128}, {1024, 2256}, {0, 0x11A000}, {0x500001, 0x11A000}, {0x500000, 5121 * 1128}};
  for (const Case& c : cases) {
    TsStreamParser p;
    ASSERT_EQ(p.SetBufferSize(c.requested), NQ_OK);
    EXPECT_EQ(p.bufferSize(), c.size) << c.requested;
    EXPECT_EQ(p.freeNodes(), int32_t(c.size / 1128));
  }
  TsStreamParser p;
  ASSERT_EQ(p.SetBufferSize(1000), NQ_OK);
  const uint8_t byte = 0x47;
  EXPECT_EQ(p.InputData(nullptr, 1), NQ_ERR_BAD_ARGUMENT);
  EXPECT_EQ(p.InputData(&byte, 0), NQ_ERR_BAD_ARGUMENT);
  EXPECT_EQ(p.InputData(&byte, 1), NQ_OK);
  EXPECT_EQ(p.InputData(&byte, 1), NQ_ERR_BUFFER_FULL);  // one node only
  EXPECT_EQ(p.GetNextFrame(nullptr), NQ_ERR_BAD_ARGUMENT);
  int32_t kind;
  EXPECT_EQ(p.GetNextFrame(&kind), NQ_ERR_NEED_MORE_DATA);
  EXPECT_EQ(p.InputData(&byte, 1), NQ_OK);  // the node came back

  EXPECT_EQ(p.SetHeader(nullptr), NQ_ERR_BAD_ARGUMENT);
  for (uint16_t v : {0, 2, 4, 0x101}) EXPECT_EQ(p.SetHeader(Header(v, 0x2000).data()), NQ_ERR_UNSUPPORTED) << v;
  for (uint16_t v : {1, 3, 0x100}) EXPECT_EQ(p.SetHeader(Header(v, 0).data()), NQ_OK) << v;
  EXPECT_EQ(p.SetDecoders(nullptr, nullptr), NQ_ERR_BAD_ARGUMENT);
  const uint8_t key[16] = {};
  EXPECT_EQ(p.SetSecretKey(1, key, 128), NQ_ERR_UNSUPPORTED);
  EXPECT_EQ(p.SetSecretKey(0, key, 256), NQ_ERR_UNSUPPORTED);
  EXPECT_EQ(p.SetSecretKey(2, key, 128), NQ_ERR_BAD_ARGUMENT);
  EXPECT_EQ(p.SetSecretKey(1, nullptr, 128), NQ_ERR_BAD_ARGUMENT);
  EXPECT_EQ(p.SetSecretKey(1, key, 257), NQ_ERR_BAD_ARGUMENT);
}

// Many blocks completed by one chunk reach the adapter one per call, so the
// handle can take each one's output before the next Decode.
TEST_F(TsParserTest, OneChunkOfManyBlocksHandsThemOverOneByOne) {
  TsWriter w;
  Tables(w);
  for (int b = 0; b < 20; ++b) w.Pes(kAudioPid, 0xC0, AudioBlock(b), At(3600 * b));
  for (size_t chunk : {size_t(SIZE_MAX), size_t(1128), size_t(188), size_t(1), size_t(1000)}) {
    log.handOvers.clear();
    Open(Header(1, 0x7110));
    Run(w.bytes(), chunk);
    const std::vector<Bytes> blocks = AudioData();
    ASSERT_EQ(blocks.size(), 19u) << chunk;  // the last one stays collected
    for (int b = 0; b < 19; ++b) {
      EXPECT_EQ(blocks[b], AudioBlock(b)) << chunk;
      EXPECT_EQ(log.handOvers[b].audio.timeStampMs, uint32_t(40 * b));
      EXPECT_EQ(log.handOvers[b].audio.blockLength, 320u);
      EXPECT_EQ(log.handOvers[b].audio.sampleRate, 8000u);
      EXPECT_EQ(log.handOvers[b].audio.bitRate, 64000u);
    }
  }
}

// What muxers and networks do to a stream: stuffing, PES cut into small
// packets, null and adaptation-only packets, repeated tables, service
// tables with unit starts, lost continuity, lost sync.
TEST_F(TsParserTest, DamagedAndPaddedStreamsKeepEveryBlock) {
  TsWriter w;
  const uint8_t sdt[] = {0x00, 0x42, 0xF0, 0x11, 0, 1, 0xC1, 0, 0};
  w.Packet(0x11, true, sdt, sizeof sdt);  // before the PAT: skipped
  w.Pes(kAudioPid, 0xC0, AudioBlock(99), At(0));  // before the tables: skipped
  Tables(w);
  for (int b = 0; b < 8; ++b) {
    TsPesOptions o = At(3600 * b);
    o.maxPayloadPerPacket = b % 2 ? 10 : 184;
    o.extraHeaderBytes = b == 3 ? 7 : 0;
    w.Pes(kAudioPid, 0xC0, AudioBlock(b), o);
    w.Packet(0x11, true, sdt, sizeof sdt);  // not a PES: that packet alone is dropped
    w.Null();
    w.AdaptationOnly(kAudioPid);
    if (b == 2) Tables(w);
    if (b == 4) w.SkipContinuity(kAudioPid);
    if (b == 5) {
      const uint8_t junk[] = {0x00, 0x12, 0x47, 0x99, 0x47};
      w.bytes().insert(w.bytes().end(), junk, junk + sizeof junk);
    }
  }
  w.Pes(kAudioPid, 0xC0, AudioBlock(8), At(3600 * 8));
  std::vector<Bytes> whole;
  for (size_t chunk : {size_t(SIZE_MAX), size_t(188), size_t(7), size_t(1)}) {
    log.handOvers.clear();
    Open(Header(1, 0x7110));
    Run(w.bytes(), chunk);
    if (whole.empty()) whole = AudioData();
    EXPECT_EQ(AudioData(), whole) << "pieces of " << chunk;
  }
  const std::vector<Bytes> blocks = whole;
  // The junk bytes before block 6 make one false packet at their first
  // 0x47, which takes the start of block 6 with it: the rest of block 6
  // joins block 5.
  ASSERT_EQ(blocks.size(), 7u);
  for (int b = 0; b < 5; ++b) EXPECT_EQ(blocks[b], AudioBlock(b)) << b;
  ASSERT_GT(blocks[5].size(), 320u);
  EXPECT_EQ(Bytes(blocks[5].begin(), blocks[5].begin() + 320), AudioBlock(5));
  EXPECT_EQ(blocks[6], AudioBlock(7));
  EXPECT_EQ(parser->patCount(), 2u);
  EXPECT_EQ(parser->pmtCount(), 2u);
}

// Frame records of one video hand-over: (frame type, payload).
std::vector<std::pair<uint16_t, Bytes>> Records(const HandOver& h) {
  std::vector<std::pair<uint16_t, Bytes>> r;
  for (size_t off = 0; off + FrameHeader::kSize <= h.data.size();) {
    const FrameHeader fh = FrameHeader::Read(h.data.data() + off);
    EXPECT_EQ(fh.encoderVersion, 7);
    EXPECT_EQ(fh.qp, 15);
    EXPECT_EQ(fh.lfIdc, 2);
    off += FrameHeader::kSize;
    r.emplace_back(fh.frameType, Bytes(h.data.begin() + off, h.data.begin() + off + fh.payloadLength));
    off += fh.payloadLength;
  }
  return r;
}

struct VideoFrame {
  Bytes data;
  uint64_t pts90k;
};

// I P B P B ... in decoding order: the first P after the SPS has
// pic_order_cnt_lsb `firstPoc` (4 announces B frames, 2 does not).
std::vector<VideoFrame> H264Frames(uint32_t firstPoc) {
  const Bytes aud = {0, 0, 0, 1, 0x09, 0xF0};
  std::vector<VideoFrame> f;
  f.push_back({Concat(Concat(aud, Sps()), Slice(0x65, 7, 0, 1)), 0});
  f.push_back({Concat(aud, Slice(0x41, 0, firstPoc, 2)), 7200});
  f.push_back({Slice(0x01, 1, 2, 3), 3600});
  f.push_back({Slice(0x41, 5, 8, 4), 14400});
  f.push_back({Slice(0x01, 6, 6, 5), 10800});
  f.push_back({Slice(0x41, 0, 12, 6), 21600});  // stays collected
  return f;
}

void WriteVideo(TsWriter& w, const std::vector<VideoFrame>& frames, uint16_t pid = kVideoPid) {
  for (const VideoFrame& v : frames) {
    TsPesOptions o = At(90000 + v.pts90k);
    o.maxPayloadPerPacket = 100;
    w.Pes(pid, 0xE0, v.data, o);
  }
}

TEST_F(TsParserTest, H264PFramesWaitForOneBFrame) {
  const std::vector<VideoFrame> frames = H264Frames(4);
  TsWriter w;
  Tables(w);
  WriteVideo(w, frames);
  Run(w.bytes(), 7);
  ASSERT_EQ(log.handOvers.size(), 3u);
  const HandOver& i = log.handOvers[0];
  EXPECT_EQ(i.video.groupMode, 0x1001u);
  EXPECT_EQ(i.video.blockCount, 1u);
  EXPECT_EQ(i.video.width, 176u);
  EXPECT_EQ(i.video.height, 144u);
  EXPECT_EQ(i.video.frameIntervalMs, 40u);  // no VUI: rate 0
  EXPECT_EQ(i.video.variant, 1u);
  EXPECT_EQ(i.video.timeStampMs, 1000u);
  EXPECT_EQ(Records(i), (std::vector<std::pair<uint16_t, Bytes>>{{0x1003, frames[0].data}}));
  for (int g = 1; g <= 2; ++g) {
    const HandOver& pb = log.handOvers[g];
    EXPECT_EQ(pb.video.groupMode, 0x1004u);
    EXPECT_EQ(pb.video.blockCount, 2u);
    // Numbered and timed by the anchor; the B picture comes out first.
    EXPECT_EQ(pb.video.frameNumber, uint32_t(2 * g - 1));
    EXPECT_EQ(pb.video.timeStampMs, 1000u + frames[2 * g].pts90k / 90);
    EXPECT_EQ(Records(pb), (std::vector<std::pair<uint16_t, Bytes>>{
                               {0x1004, frames[2 * g - 1].data}, {0x1005, frames[2 * g].data}}));
    EXPECT_EQ(FrameHeader::Read(pb.data.data()).encoderFlags, 21u);
  }
}

TEST_F(TsParserTest, H264WithoutBFramesAndHeldPFramesThatGoAlone) {
  {
    // The first P frame after the SPS says no B frames follow: P frames go
    // alone and B frames are dropped.
    TsWriter w;
    Tables(w);
    WriteVideo(w, H264Frames(2));
    Run(w.bytes());
    std::vector<uint32_t> modes;
    for (const HandOver& h : log.handOvers) modes.push_back(h.video.groupMode);
    EXPECT_EQ(modes, (std::vector<uint32_t>{0x1001, 0x1003, 0x1003}));
  }
  {
    // An audio block leaves a P frame that waits for its B frame alone; a
    // P frame that waits in vain goes on alone when another anchor or an I
    // frame comes first. The second hand-over waits for the next call,
    // whatever the piece size.
    const std::vector<VideoFrame> f = H264Frames(4);
    TsWriter w;
    Tables(w);
    WriteVideo(w, {f[0], f[1], f[2]});  // f[2] completes the P frame f[1]
    w.Pes(kAudioPid, 0xC0, AudioBlock(0), At(90000));
    w.Pes(kAudioPid, 0xC0, AudioBlock(1), At(93600));  // completes block 0
    WriteVideo(w, {f[3], f[4], f[5], f[0], f[1], f[3], f[0], f[1]});
    for (size_t chunk : {size_t(SIZE_MAX), size_t(188), size_t(5)}) {
      log.handOvers.clear();
      Open(Header(1, 0x7110));
      Run(w.bytes(), chunk);
      std::vector<std::pair<int32_t, uint32_t>> got;
      for (const HandOver& h : log.handOvers) got.emplace_back(h.kind, h.kind ? h.video.groupMode : 0);
      EXPECT_EQ(got, (std::vector<std::pair<int32_t, uint32_t>>{
                         {1, 0x1001}, {0, 0},
                         {1, 0x1004},                        // f[1] with f[2]
                         {1, 0x1004},                        // f[3] with f[4]
                         {1, 0x1003}, {1, 0x1001},           // f[5] before the I frame
                         {1, 0x1003}, {1, 0x1003},           // f[1] before f[3], f[3] before
                         {1, 0x1001}}))                      // the I frame
          << chunk;
      ASSERT_EQ(log.handOvers.size(), 9u);
      EXPECT_EQ(log.handOvers[1].data, AudioBlock(0));
      EXPECT_EQ(log.handOvers[2].video.frameNumber, 1u);
      EXPECT_EQ(Records(log.handOvers[2]),
                (std::vector<std::pair<uint16_t, Bytes>>{{0x1004, f[1].data}, {0x1005, f[2].data}}));
      EXPECT_EQ(log.handOvers[4].video.frameNumber, 5u);
      EXPECT_EQ(Records(log.handOvers[4]), (std::vector<std::pair<uint16_t, Bytes>>{{0x1004, f[5].data}}));
      EXPECT_EQ(log.handOvers[6].video.frameNumber, 7u);
      EXPECT_EQ(log.handOvers[7].video.frameNumber, 8u);
      EXPECT_EQ(log.handOvers[8].video.frameNumber, 9u);
    }
  }
}

TEST_F(TsParserTest, VideoBeforeTheFirstIFrameAndSkippedVideoAreDropped) {
  const std::vector<VideoFrame> f = H264Frames(2);
  TsWriter w;
  WriteVideo(w, {f[0]});  // before the tables
  Tables(w);
  WriteVideo(w, {f[1], f[3], f[0], f[1], f[3]});
  parser->SetSkipVideo(1);
  Run(w.bytes());
  EXPECT_TRUE(log.handOvers.empty());
  parser->SetSkipVideo(0);
  log.handOvers.clear();
  Open(Header(1, 0x7110));
  Run(w.bytes());
  ASSERT_EQ(log.handOvers.size(), 2u);
  EXPECT_EQ(log.handOvers[0].video.groupMode, 0x1001u);
  // Frames are counted from the first one classified, dropped or not.
  EXPECT_EQ(log.handOvers[0].video.frameNumber, 0u);
  EXPECT_EQ(log.handOvers[1].video.frameNumber, 1u);
}

TEST_F(TsParserTest, Mpeg4PFramesGoAloneAndBFramesAreDropped) {
  Open(Header(3, 0x7110));
  auto vop = [](uint8_t type, uint8_t fill) {
    Bytes b = {0, 0, 1, 0xB6, uint8_t(type << 6)};
    b.resize(200, fill);
    return b;
  };
  const Bytes vol = {0, 0, 1, 0x20, 0x00, 0x84, 0x40, 0x0F, 0xA2, 0x21, 0x60, 0x90, 0x8F};
  TsWriter w;
  Tables(w);
  WriteVideo(w, {{Concat(vol, vop(0, 1)), 0}, {vop(1, 2), 3600}, {vop(2, 3), 7200}, {vop(1, 4), 10800},
                 {vop(3, 5), 14400}, {vop(1, 6), 18000}});
  Run(w.bytes());
  std::vector<uint32_t> modes;
  for (const HandOver& h : log.handOvers) {
    modes.push_back(h.video.groupMode);
    EXPECT_EQ(FrameHeader::Read(h.data.data()).encoderFlags, 0u);
    EXPECT_EQ(h.video.variant, 0u);
  }
  EXPECT_EQ(modes, (std::vector<uint32_t>{0x1001, 0x1003, 0x1003}));
}

TEST_F(TsParserTest, ChangedPmtMovesTheStreamsAndClearBufferDropsPartialFrames) {
  TsWriter w;
  Tables(w);
  w.Pes(kAudioPid, 0xC0, AudioBlock(0), At(0));
  w.Pes(kAudioPid, 0xC0, AudioBlock(1), At(3600));
  w.Pmt(kPmtPid, 1, {{0x91, 0x200, {}}});  // audio moves to PID 0x200
  w.Pes(kAudioPid, 0xC0, AudioBlock(9), At(7200));  // old PID: ignored
  w.Pes(0x200, 0xC0, AudioBlock(2), At(7200));
  w.Pes(0x200, 0xC0, AudioBlock(3), At(10800));
  Run(w.bytes());
  EXPECT_EQ(parser->audioPid(), 0x200);
  EXPECT_EQ(AudioData(), (std::vector<Bytes>{AudioBlock(0), AudioBlock(1), AudioBlock(2)}));

  // ClearBuffer drops the block being collected; queued chunks stay.
  log.handOvers.clear();
  TsWriter more;
  more.Pes(0x200, 0xC0, AudioBlock(4), At(14400));
  more.Pes(0x200, 0xC0, AudioBlock(5), At(18000));
  ASSERT_EQ(parser->InputData(more.bytes().data(), uint32_t(more.bytes().size())), NQ_OK);
  ASSERT_EQ(parser->ClearBuffer(), NQ_OK);
  Take();
  EXPECT_EQ(AudioData(), (std::vector<Bytes>{AudioBlock(4)}));
}

TEST_F(TsParserTest, OversizedFramesAndBlocksAreCutAtTheBuffers) {
  Open(Header(1, 0x7110), 1000);  // 1128 bytes
  Bytes big = Concat(Concat({0, 0, 0, 1, 0x09, 0xF0}, Sps()), Slice(0x65, 7, 0, 1));
  big.resize(5000, 0x11);
  TsWriter w;
  Tables(w);
  w.Pes(kVideoPid, 0xE0, big, At(0));
  w.Pes(kAudioPid, 0xC0, AudioBlock(0, 6000), At(0));
  w.Pes(kVideoPid, 0xE0, big, At(3600));
  w.Pes(kAudioPid, 0xC0, AudioBlock(1), At(3600));
  w.Pes(kAudioPid, 0xC0, AudioBlock(2), At(7200));
  // One chunk per packet: the pool has a single node.
  for (size_t off = 0; off < w.bytes().size(); off += 188) {
    ASSERT_EQ(parser->InputData(w.bytes().data() + off, 188), NQ_OK);
    Take();
  }
  // The video frame is cut to what fits in front of its frame header; the
  // 4 KiB audio block does not fit the 1128-byte group buffer and is lost.
  ASSERT_EQ(log.handOvers.size(), 2u);
  EXPECT_EQ(log.handOvers[0].kind, 1);
  const auto r = Records(log.handOvers[0]);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_LE(r[0].second.size(), 1128u - 20u);
  EXPECT_GT(r[0].second.size(), 1128u - 20u - 184u);
  EXPECT_EQ(r[0].second, Bytes(big.begin(), big.begin() + r[0].second.size()));
  EXPECT_EQ(log.handOvers[1].data, AudioBlock(1));

  // With room in the group buffer the audio block is cut at 4096 bytes.
  log.handOvers.clear();
  Open(Header(1, 0x7110));
  Run(w.bytes());
  const std::vector<Bytes> blocks = AudioData();
  ASSERT_EQ(blocks.size(), 2u);
  const Bytes six = AudioBlock(0, 6000);
  EXPECT_LE(blocks[0].size(), 4096u);
  EXPECT_GT(blocks[0].size(), 4096u - 184u);
  EXPECT_EQ(blocks[0], Bytes(six.begin(), six.begin() + blocks[0].size()));
  EXPECT_EQ(blocks[1], AudioBlock(1));
}

TEST(TsPacketLayerTest, PatIsBoundedByItsPayload) {
  struct Case {
    const char* what;
    std::vector<std::pair<uint16_t, uint16_t>> programs;
    uint32_t sectionLength;
    uint8_t pointer;
    DecodeResult result;
    uint16_t pmtPid;
  } cases[] = {
      {"one program", {{1, 0x100}}, 13, 0, NQ_OK, 0x100},
      {"network PID passed over", {{0, 0x10}, {7, 0x200}}, 0, 0, NQ_OK, 0x200},
      {"last program wins", {{1, 0x100}, {2, 0x300}}, 0, 0, NQ_OK, 0x300},
      {"three programs", {{1, 0x100}, {2, 0x300}, {3, 0x400}}, 0, 0, NQ_ERR_TABLE, 0x55},
      {"section_length 21", {{1, 0x100}}, 21, 0, NQ_ERR_TABLE, 0x55},
      {"section_length 8", {{1, 0x100}}, 8, 0, NQ_ERR_TABLE, 0x55},
      {"section past the payload", {{1, 0x100}}, 4095, 0, NQ_ERR_TABLE, 0x55},
      {"pointer field past the payload", {{1, 0x100}}, 0, 183, NQ_ERR_TABLE, 0x55},
      {"pointer field with room", {{1, 0x123}}, 0, 100, NQ_OK, 0x123},
  };
  for (const Case& c : cases) {
    TsWriter w;
    w.Pat(c.programs, c.sectionLength, c.pointer);
    TsPacket p;
    ASSERT_TRUE(ReadTsPacket(w.bytes().data(), &p));
    uint16_t number = 0, pid = 0x55;
    EXPECT_EQ(ReadTsPat(p.payload, p.payloadLength, &number, &pid), c.result) << c.what;
    EXPECT_EQ(pid, c.pmtPid) << c.what;
  }
  const uint8_t notPat[] = {0, 0x02, 0xB0, 13, 0, 1, 0xC1, 0, 0, 0, 1, 0xE1, 0, 0, 0, 0, 0};
  uint16_t number = 0, pid = 0;
  EXPECT_EQ(ReadTsPat(notPat, sizeof notPat, &number, &pid), NQ_ERR_BAD_ARGUMENT);
  EXPECT_EQ(ReadTsPat(notPat, 0, &number, &pid), NQ_ERR_TABLE);
}

TEST(TsPacketLayerTest, PmtEntriesAndBounds) {
  const TsStreamEntry mp2 = {0x03, 0x44, {}}, h264 = {0x1B, 0x41, {1, 2, 3}},
                      g711 = {0x91, 0x45, {}}, other = {0x06, 0x46, {}}, mpeg4 = {0x10, 0x47, {}};
  struct Case {
    const char* what;
    std::vector<TsStreamEntry> streams;
    std::vector<uint8_t> programInfo;
    uint32_t sectionLength;
    uint16_t program;
    DecodeResult result;
    uint16_t video, audio;
  } cases[] = {
      {"video and audio", {h264, mp2, other}, {}, 0, 1, NQ_OK, 0x41, 0x44},
      {"later entries win", {h264, mp2, mpeg4, g711}, {}, 0, 1, NQ_OK, 0x47, 0x45},
      {"another program", {h264, mp2}, {}, 0, 2, NQ_ERR_BAD_ARGUMENT, 0x11, 0x22},
      // program_info_length is not read: its descriptor bytes are an entry,
      // here of stream type 0x1B on PID 0x0100 with no ES info.
      {"program descriptors", {mp2}, {0x1B, 0xE1, 0x00, 0xF0, 0x00}, 0, 1, NQ_OK, 0x100, 0x44},
      {"section past the payload", {h264, mp2}, {}, 400, 1, NQ_ERR_TABLE, 0x11, 0x22},
  };
  for (const Case& c : cases) {
    TsWriter w;
    w.Pmt(0x30, 1, c.streams, c.programInfo, c.sectionLength);
    TsPacket p;
    ASSERT_TRUE(ReadTsPacket(w.bytes().data(), &p));
    uint16_t video = 0x11, audio = 0x22;
    EXPECT_EQ(ReadTsPmt(p.payload, p.payloadLength, c.program, &video, &audio), c.result) << c.what;
    EXPECT_EQ(video, c.video) << c.what;
    EXPECT_EQ(audio, c.audio) << c.what;
  }
  // A section that ends in its CRC: the entry loop stays below it even
  // when the last ES_info_length points past the section.
  TsWriter w;
  w.Pmt(0x30, 1, {{0x1B, 0x41, Bytes(3)}});
  TsPacket p;
  ASSERT_TRUE(ReadTsPacket(w.bytes().data(), &p));
  Bytes payload(p.payload, p.payload + p.payloadLength);
  payload[1 + 12 + 4] = 0xFF;  // ES_info_length 0xFxFF
  uint16_t video = 0, audio = 0;
  EXPECT_EQ(ReadTsPmt(payload.data(), uint32_t(payload.size()), 1, &video, &audio), NQ_OK);
  EXPECT_EQ(video, 0x41);
}

TEST(TsPacketLayerTest, PesStartNeedsItsPtsBytes) {
  Bytes pes = {0, 0, 1, 0xE0, 0, 0, 0x80, 0x80, 5, 0x21, 0x00, 0x01, 0x00, 0x01};
  PesStart s;
  ASSERT_TRUE(ReadPesStart(pes.data(), uint32_t(pes.size()), &s));
  EXPECT_TRUE(s.video);
  EXPECT_TRUE(s.hasPts);
  EXPECT_EQ(s.pts, 0u);
  EXPECT_EQ(s.headerLength, 14u);
  // PTS 0x1FFFFFFFF: bits 32..1 are all ones.
  const uint8_t max[] = {0, 0, 1, 0xC0, 0, 0, 0x80, 0x80, 5, 0x2F, 0xFF, 0xFF, 0xFF, 0xFF};
  ASSERT_TRUE(ReadPesStart(max, sizeof max, &s));
  EXPECT_FALSE(s.video);
  EXPECT_EQ(s.pts, 0xFFFFFFFFu);

  EXPECT_FALSE(ReadPesStart(pes.data(), 13, &s));  // PTS cut by the payload
  pes[8] = 4;
  EXPECT_FALSE(ReadPesStart(pes.data(), uint32_t(pes.size()), &s));  // by the header
  pes[7] = 0;  // no PTS: nine bytes are enough
  ASSERT_TRUE(ReadPesStart(pes.data(), 9, &s));
  EXPECT_FALSE(s.hasPts);
  EXPECT_EQ(s.headerLength, 13u);
  EXPECT_FALSE(ReadPesStart(pes.data(), 8, &s));
  for (uint8_t id : {0xBD, 0xBF, 0xF0, 0xBE}) {
    pes[3] = id;
    EXPECT_FALSE(ReadPesStart(pes.data(), uint32_t(pes.size()), &s)) << int(id);
  }
  pes[3] = 0xE0;
  pes[2] = 2;
  EXPECT_FALSE(ReadPesStart(pes.data(), uint32_t(pes.size()), &s));
}

TEST(TsPacketLayerTest, AdaptationFieldSetsThePayload) {
  uint8_t p[188] = {0x47, 0x41, 0x00, 0x30, 100};
  TsPacket t;
  ASSERT_TRUE(ReadTsPacket(p, &t));
  EXPECT_EQ(t.pid, 0x100);
  EXPECT_TRUE(t.unitStart);
  EXPECT_EQ(t.payload, p + 105);
  EXPECT_EQ(t.payloadLength, 83u);
  p[4] = 183;
  ASSERT_TRUE(ReadTsPacket(p, &t));
  EXPECT_EQ(t.payload, nullptr);
  p[4] = 182;
  ASSERT_TRUE(ReadTsPacket(p, &t));
  EXPECT_EQ(t.payloadLength, 1u);
  p[3] = 0x20;  // adaptation field only
  ASSERT_TRUE(ReadTsPacket(p, &t));
  EXPECT_EQ(t.payload, nullptr);
  p[3] = 0x10;
  ASSERT_TRUE(ReadTsPacket(p, &t));
  EXPECT_EQ(t.payloadLength, 184u);
  p[0] = 0x46;
  EXPECT_FALSE(ReadTsPacket(p, &t));
}

}  // namespace
}  // namespace nqmvr::test
