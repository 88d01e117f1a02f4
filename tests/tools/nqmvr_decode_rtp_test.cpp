// nqmvr-decode end to end on RTP sessions that ffmpeg's RTP muxer sends
// over the loopback interface to a receiver in the test, which writes what
// it gets into a capture file: syntax "90" H.264 in packetization modes 0
// and 1 (FU-A fragments, parameter sets in STAP-A), G.711 and MPEG audio.
// Pictures are bit-exact with ffmpeg's decode of the source stream, G.711
// sound exact, MPEG audio within the MPEG audio tolerance.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "common/media_header.h"
#include "run_tool.h"
#include "support/group_stream_writer.h"
#include "support/h264_variant_converter.h"
#include "support/mpa_test_frames.h"
#include "support/rtp_writer.h"
#include "support/variant_group_stream.h"
#include "support/video_header_writer.h"

namespace nqmvr::test {
namespace {

const std::string kData = NQMVR_TEST_DATA_DIR;


// Peak signal-to-noise ratio of two planes of n samples, in dB (999 when
// they are equal).
double Psnr(const uint8_t* a, const uint8_t* b, size_t n) {
  double sum = 0;
  for (size_t i = 0; i < n; ++i) sum += double(a[i] - b[i]) * double(a[i] - b[i]);
  return sum == 0 ? 999.0 : 10.0 * std::log10(255.0 * 255.0 * double(n) / sum);
}

class NqmvrDecodeRtp : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    if (IsSkipped()) return;
    if (std::system("ffmpeg -version > /dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg not installed";
    if (!ReadsCaptures()) GTEST_SKIP() << "nqmvr-decode was built without libpcap";
  }

 private:
  static bool ReadsCaptures() {
    static const bool reads = [] {
      const std::string dir = ScratchDir("rtp_probe");
      const Bytes pcap = PcapFile({});
      WriteFileBytes(dir + "/probe.pcap", std::string(pcap.begin(), pcap.end()));
      const MediaHeaderBytes h = MakeMediaHeader(NewMediaHeader{.systemFormat = SYSTEM_RTP});
      WriteFileBytes(dir + "/probe.hdr", std::string(h.begin(), h.end()));
      return RunTool("nqmvr-decode", {"--header", dir + "/probe.hdr", dir + "/probe.pcap"}).err.find(
                 "without libpcap") == std::string::npos;
    }();
    return reads;
  }
};

std::string Quote(const std::string& s) { return "'" + s + "'"; }

void WriteBytes(const std::string& path, const Bytes& b) { WriteFileBytes(path, std::string(b.begin(), b.end())); }

std::string WriteHeader(const std::string& dir, uint16_t videoFormat, uint16_t audioFormat) {
  const MediaHeaderBytes h = MakeMediaHeader(
      NewMediaHeader{.systemFormat = SYSTEM_RTP, .videoFormat = videoFormat, .audioFormat = audioFormat});
  const std::string path = dir + "/session.hdr";
  WriteFileBytes(path, std::string(h.begin(), h.end()));
  return path;
}

// The MD5s of the pictures in nqmvr-decode's --framemd5 list, in order.
std::vector<std::string> PictureMd5s(const std::string& list) {
  std::vector<std::string> md5s;
  std::istringstream in(ReadFileBytes(list));
  for (std::string line; std::getline(in, line);)
    if (line.rfind("V ", 0) == 0) md5s.push_back(line.substr(line.rfind(' ') + 1));
  return md5s;
}

// The reference pictures an RTP session keeps, in display order, each
// marked when it is a B picture. A group holds an anchor and at most the
// first B frame after it, so:
// - B frames that follow an I frame in decoding order find no anchor held;
// - the first P frame after an I frame says whether B frames follow (x264's
//   do when the P frame has B frames before it in display order); when they
//   do, each P frame waits for its B frame, and one without (x264's last P
//   frame before an I frame) goes on alone before the next anchor, or stays
//   held at the end of the session;
// - when they do not, the P frames go alone.
struct KeptPicture {
  std::string md5;
  bool b;
};
std::vector<KeptPicture> ExpectedPictures(const VariantStream& stream, const std::vector<std::string>& md5s) {
  std::vector<KeptPicture> kept;
  const std::vector<ExpectedPicture> pictures = ExpectedVariantPictures(stream, md5s, 1);
  bool afterI = false, bFollow = false;
  for (size_t i = 0, g = 0; i < pictures.size(); ++g) {
    const VariantGroup& group = stream.groups[g];
    const size_t n = group.bFrames ? 2 : 1;  // the first B picture, then the anchor
    const bool key = group.groupMode == 0x1001;
    if (key) {
      afterI = true;
    } else if (afterI) {
      bFollow = group.bFrames > 0;
      afterI = false;
    }
    for (size_t k = 0; k < n; ++k) {
      const bool b = k + 1 < n;
      const bool heldAtEnd = !key && bFollow && group.bFrames == 0 && g + 1 == stream.groups.size();
      const bool keep = b ? !key && bFollow : !heldAtEnd;
      if (keep) kept.push_back({pictures[i + k].md5, b});
    }
    i += n;
  }
  return kept;
}

// A fixture's standard form (SPS, PPS, the rewritten slices) with an SPS
// the RTP header reader takes: x264's VUI (with its bitstream-restriction
// flag) gives way to one with the timing of 25 frames a second only. Decoder
// B reads no SPS (its syntax "90" fixes those values), so the pictures stay
// those of the source.
Bytes RtpReadyStream(const VariantStream& stream) {
  std::vector<Bytes> units = SplitAnnexB(stream.standardForm);
  SpsSpec s;
  s.profile = units[0][1];
  s.level = units[0][3];
  s.log2MaxFrameNumMinus4 = 7;  // the variant's 11-bit frame_num
  s.log2MaxPocLsbMinus4 = 10;   // and 14-bit POC lsb
  s.widthMbs = (stream.width + 15) / 16;
  s.heightMapUnits = (stream.height + 15) / 16;
  s.vui = 1;
  s.timing = 1;
  // 25 frames a second in values without zero bytes: the writer inserts no
  // emulation-prevention bytes.
  s.numUnitsInTick = 0x01010101;
  s.timeScale = 0x32323232;
  Bytes out = WriteSpsUnit(s);
  for (size_t i = 1; i < units.size(); ++i) {
    out.insert(out.end(), {0, 0, 0, 1});
    out.insert(out.end(), units[i].begin(), units[i].end());
  }
  return out;
}

// Sends with ffmpeg's RTP muxer ("{port}" stands for the receiver's port)
// and answers what arrived.
std::vector<Datagram> Send(const std::string& command) {
  std::vector<Datagram> got;
  std::string error;
  EXPECT_TRUE(ReceiveFromCommand(
      1,
      [&](const std::vector<uint16_t>& ports) {
        std::string c = command;
        c.replace(c.find("{port}"), 6, std::to_string(ports[0]));
        return c + " > /dev/null";
      },
      &got, &error))
      << error;
  return got;
}

struct VideoCase {
  const char* fixture;
  const char* rtpOptions;
  bool fragmented;  // large slices go out as FU-A, the parameter sets in a STAP-A
};

class RtpVideo : public NqmvrDecodeRtp, public testing::WithParamInterface<VideoCase> {};

TEST_P(RtpVideo, PicturesMatchTheReferenceDecoder) {
  const VideoCase& c = GetParam();
  const std::string dir = ScratchDir(std::string("rtp_video_") + c.fixture);
  VariantStream stream;
  std::vector<std::string> reference;
  std::string error;
  ASSERT_TRUE(LoadVariantFixture(kData + "/h264v", c.fixture, &stream, &reference, &error)) << error;
  const std::string source = dir + "/source.264";
  WriteBytes(source, RtpReadyStream(stream));

  const std::vector<Datagram> sent = Send("ffmpeg -v error -framerate 25 -f h264 -i " + Quote(source) +
                                          " -c copy -bsf:v setts=ts=N*3600 -f rtp " + c.rtpOptions +
                                          " rtp://127.0.0.1:{port}");
  ASSERT_FALSE(sent.empty());
  size_t stapA = 0, fuA = 0;
  for (const Datagram& d : sent) {
    const uint32_t type = d.bytes.size() > 12 ? d.bytes[12] & 0x1F : 0;
    stapA += type == 24;
    fuA += type == 28;
  }
  EXPECT_EQ(stapA > 0 && fuA > 0, c.fragmented) << stapA << " STAP-A, " << fuA << " FU-A";

  const std::string capture = dir + "/session.pcap";
  WriteBytes(capture, PcapFile(sent));
  const std::string header = WriteHeader(dir, VIDEO_H264_VARIANT, 0);
  ToolRun r = RunTool("nqmvr-decode", {"--header", header, "--framemd5", dir + "/frames.txt", capture});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find(std::to_string(sent.size()) + " RTP packets, 0 dropped"), std::string::npos) << r.err;
  // With two B frames per anchor the group that holds the first one is
  // announced with one: decoder B then scales that B frame's direct motion
  // by the distance of a one-B group, and only the anchors are exact.
  const bool twoB = std::string(c.fixture).find("_b2_") != std::string::npos;
  const std::vector<std::string> ours = PictureMd5s(dir + "/frames.txt");
  const std::vector<KeptPicture> expected = ExpectedPictures(stream, reference);
  ASSERT_EQ(ours.size(), expected.size());
  for (size_t i = 0; i < ours.size(); ++i)
    if (!twoB || !expected[i].b) {
      EXPECT_EQ(ours[i], expected[i].md5) << "picture " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Sessions, RtpVideo,
                         testing::Values(VideoCase{"qcif_b0_qp26", "-rtpflags h264_mode0 -pkt_size 60000", false},
                                         VideoCase{"qcif_b0_qp26", "-seq 65500", true},
                                         VideoCase{"qcif_b1_qp32", "-rtpflags h264_mode0 -pkt_size 60000", false},
                                         VideoCase{"cif_b1_qp36", "", true},
                                         VideoCase{"qcif_b2_qp20", "", true}),
                         [](const testing::TestParamInfo<VideoCase>& i) {
                           return std::string(i.param.fixture) + (i.param.fragmented ? "_mode1" : "_mode0") +
                                  std::to_string(i.index);
                         });

// x264 with one B frame between anchors, one NAL unit a packet from our own
// writer, a G.711 packet behind every picture: each P frame waits for its B
// frame across the audio packets, and x264's last P frame before an I frame
// goes on alone. Every anchor and each group's B picture are ffmpeg's to the
// bit, the sound ffmpeg's expansion of the blocks.
TEST_F(NqmvrDecodeRtp, BFramesAcrossAudioPacketsAreExact) {
  const std::string dir = ScratchDir("rtp_b_frames_with_audio");
  VariantStream stream;
  std::vector<std::string> reference;
  std::string error;
  ASSERT_TRUE(LoadVariantFixture(kData + "/h264v", "qcif_b1_qp32", &stream, &reference, &error)) << error;
  RtpSender video(96, 65000), audio(0);
  std::vector<Datagram> session;
  Bytes blocks;
  uint32_t picture = 0;
  for (const Bytes& unit : SplitAnnexB(RtpReadyStream(stream))) {
    session.push_back({5000, video.Packet(unit, picture * 3600)});
    const uint32_t type = unit[0] & 0x1F;
    if (type != 1 && type != 5) continue;
    Bytes block(160);
    for (size_t i = 0; i < block.size(); ++i) block[i] = uint8_t(picture * 29 + i * 3);
    session.push_back({5002, audio.Packet(block, picture * 320)});
    blocks.insert(blocks.end(), block.begin(), block.end());
    ++picture;
  }
  WriteBytes(dir + "/session.pcap", PcapFile(session));
  WriteBytes(dir + "/blocks.mulaw", blocks);
  ASSERT_EQ(std::system(("ffmpeg -v error -f mulaw -ar 8000 -ac 1 -i " + Quote(dir + "/blocks.mulaw") +
                         " -f s16le -y " + Quote(dir + "/reference.pcm"))
                            .c_str()),
            0);
  ToolRun r = RunTool("nqmvr-decode", {"--header", WriteHeader(dir, VIDEO_H264_VARIANT, AUDIO_G711_ULAW),
                                       "--framemd5", dir + "/frames.txt", "-a", dir + "/out.wav",
                                       dir + "/session.pcap"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> ours = PictureMd5s(dir + "/frames.txt");
  const std::vector<KeptPicture> expected = ExpectedPictures(stream, reference);
  ASSERT_EQ(ours.size(), expected.size());
  for (size_t i = 0; i < ours.size(); ++i) EXPECT_EQ(ours[i], expected[i].md5) << "picture " << i;
  // The stream's P frame right before its second I frame is among them.
  const std::vector<ExpectedPicture> pictures = ExpectedVariantPictures(stream, reference, 1);
  bool found = false;
  for (size_t g = 0, i = 0; g + 1 < stream.groups.size(); i += stream.groups[g].bFrames ? 2 : 1, ++g) {
    if (stream.groups[g].groupMode == 0x1001 || stream.groups[g + 1].groupMode != 0x1001) continue;
    ASSERT_EQ(stream.groups[g].bFrames, 0u);
    EXPECT_NE(std::find(ours.begin(), ours.end(), pictures[i].md5), ours.end()) << "picture " << i;
    found = true;
  }
  EXPECT_TRUE(found);
  const std::string wav = ReadFileBytes(dir + "/out.wav");
  ASSERT_GT(wav.size(), 44u);
  EXPECT_TRUE(wav.substr(44) == ReadFileBytes(dir + "/reference.pcm"));
}

// MPEG-4 visual frames, each ended by the marker bit, with the VOL in band
// ahead of the first: every picture within the MPEG-4 adapter's tolerance
// of ffmpeg's decode (its post-processing keeps the pictures from being
// ffmpeg's to the bit).
TEST_F(NqmvrDecodeRtp, Mpeg4PicturesMatchTheReferenceDecoder) {
  const std::string dir = ScratchDir("rtp_mpeg4");
  const std::string source = kData + "/mpeg4/plain.m4v";
  const std::vector<Datagram> sent = Send("ffmpeg -v error -f m4v -i " + Quote(source) + " -c copy -f rtp rtp://127.0.0.1:{port}");
  ASSERT_FALSE(sent.empty());
  WriteBytes(dir + "/session.pcap", PcapFile(sent));
  ToolRun r = RunTool("nqmvr-decode", {"--header", WriteHeader(dir, VIDEO_MPEG4, 0), "-o", dir + "/out.y4m",
                                       dir + "/session.pcap"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string ref = ReadFileBytes(kData + "/mpeg4/plain.yuv");
  const std::string y4m = ReadFileBytes(dir + "/out.y4m");
  const size_t c = 176 * 144, frame = c * 3 / 2;
  size_t pos = y4m.find('\n') + 1, k = 0;
  for (; pos < y4m.size(); ++k) {
    ASSERT_EQ(y4m.compare(pos, 6, "FRAME\n"), 0);
    pos += 6;
    ASSERT_LE(pos + frame, y4m.size());
    ASSERT_LE((k + 1) * frame, ref.size());
    const uint8_t* o = reinterpret_cast<const uint8_t*>(y4m.data() + pos);
    const uint8_t* e = reinterpret_cast<const uint8_t*>(ref.data() + k * frame);
    EXPECT_GE(Psnr(o, e, c), 45.0) << k;
    EXPECT_GE(Psnr(o + c, e + c, c / 4), 45.0) << k;
    EXPECT_GE(Psnr(o + c + c / 4, e + c + c / 4, c / 4), 45.0) << k;
    pos += frame;
  }
  EXPECT_EQ(k, ref.size() / frame);
}

struct AudioCase {
  const char* name;
  uint16_t format;
  const char* encode;  // ffmpeg output options making the source from a tone
  const char* sourceFormat;
  const char* sendOptions;
  bool severalFramesPerPacket = false;
};

class RtpAudio : public NqmvrDecodeRtp, public testing::WithParamInterface<AudioCase> {};

TEST_P(RtpAudio, SoundMatchesTheReferenceDecoder) {
  const AudioCase& c = GetParam();
  const std::string dir = ScratchDir(std::string("rtp_audio_") + c.name);
  const std::string source = dir + "/source." + c.sourceFormat;
  const std::string make = std::string("ffmpeg -v error -f lavfi -i 'sine=frequency=330:sample_rate=32000:duration=1.2,") +
                           "volume=0.5' " + c.encode + " -f " + c.sourceFormat + " -y " + Quote(source);
  ASSERT_EQ(std::system(make.c_str()), 0);
  const bool mpeg = c.format == AUDIO_MPEG;
  const std::string inputFormat = mpeg ? "" : std::string("-ar 8000 -ac 1 -f ") + c.sourceFormat;
  // The references: ffmpeg's expansion of the G.711 bytes; mpg123 for MPEG
  // audio, as in the MPEG audio decoder's own tests.
  const std::string reference = dir + "/reference.pcm";
  const std::string decode =
      mpeg ? "mpg123 --cpu generic --no-gapless -f 32767 -e s16 -s " + Quote(source) + " > " + Quote(reference) +
                 " 2> /dev/null"
           : "ffmpeg -v error " + inputFormat + " -i " + Quote(source) + " -f s16le -y " + Quote(reference);
  if (mpeg && std::system("mpg123 --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "mpg123 not installed";
  ASSERT_EQ(std::system(decode.c_str()), 0);

  const std::vector<Datagram> sent = Send("ffmpeg -v error " + inputFormat + " -i " + Quote(source) +
                                          " -c copy -f rtp " + c.sendOptions + " rtp://127.0.0.1:{port}");
  ASSERT_FALSE(sent.empty());
  for (const Datagram& d : sent) ASSERT_EQ(d.bytes[1] & 0x7F, mpeg ? 14 : 0);
  WriteBytes(dir + "/session.pcap", PcapFile(sent));
  ToolRun r = RunTool("nqmvr-decode", {"--header", WriteHeader(dir, 0, c.format), "-a", dir + "/out.wav",
                                       dir + "/session.pcap"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string wav = ReadFileBytes(dir + "/out.wav");
  ASSERT_GT(wav.size(), 44u);
  const std::string ours = wav.substr(44), ref = ReadFileBytes(reference);
  if (!mpeg) {
    EXPECT_TRUE(ours == ref) << ours.size() << " bytes, reference " << ref.size();
    return;
  }
  // Frames of 1152 samples. The decoder gives a frame out once the next
  // block has come, so the last frame stays inside.
  const size_t frameBytes = 2304;
  // The frames sent: 144 bytes each (32 kbit/s at 32 kHz) behind the RTP
  // header and the 4-byte MPEG audio header.
  size_t framesSent = 0;
  for (const Datagram& d : sent) framesSent += (d.bytes.size() - 16) / 144;
  if (c.severalFramesPerPacket) {
    EXPECT_LT(2 * sent.size(), framesSent);
  } else {
    EXPECT_EQ(sent.size(), framesSent);
  }
  ASSERT_EQ(ours.size(), (framesSent - 1) * frameBytes);
  ASSERT_LE(ours.size(), ref.size());
  PcmDifference d = ComparePcm(reinterpret_cast<const uint8_t*>(ours.data()),
                               reinterpret_cast<const uint8_t*>(ref.data()), ours.size());
  EXPECT_LE(d.maxAbs, 2);
  EXPECT_LT(d.rms, 0.5);
}

INSTANTIATE_TEST_SUITE_P(
    Sessions, RtpAudio,
    testing::Values(AudioCase{"ulaw", AUDIO_G711_ULAW, "-ar 8000 -ac 1", "mulaw", ""},
                    // A-law goes out as payload type 8 unless told otherwise.
                    AudioCase{"alaw", AUDIO_G711_ALAW, "-ar 8000 -ac 1", "alaw", "-payload_type 0"},
                    // One 144-byte frame per packet: the audio adapter takes
                    // one frame from each block.
                    AudioCase{"mp2", AUDIO_MPEG, "-ar 32000 -ac 1 -c:a mp2 -b:a 32k", "mp2", "-pkt_size 200"},
                    // The default packet size: several frames per packet,
                    // each decoded.
                    AudioCase{"mp2_default_packets", AUDIO_MPEG, "-ar 32000 -ac 1 -c:a mp2 -b:a 32k", "mp2", "",
                              true}),
    [](const testing::TestParamInfo<AudioCase>& i) { return std::string(i.param.name); });

// The same datagrams as pcap, pcapng and length-prefixed packets give the
// same frames; --rtp-port picks one stream of a capture; a packet missing
// from the sequence is counted as dropped.
TEST_F(NqmvrDecodeRtp, InputForms) {
  const std::string dir = ScratchDir("rtp_input_forms");
  VariantStream stream;
  std::vector<std::string> reference;
  std::string error;
  ASSERT_TRUE(LoadVariantFixture(kData + "/h264v", "qcif_b0_qp26", &stream, &reference, &error)) << error;
  const std::string source = dir + "/source.264";
  WriteBytes(source, RtpReadyStream(stream));
  std::vector<Datagram> sent = Send("ffmpeg -v error -framerate 25 -f h264 -i " + Quote(source) +
                                    " -c copy -bsf:v setts=ts=N*3600 -f rtp rtp://127.0.0.1:{port}");
  ASSERT_GT(sent.size(), 10u);
  // Audio to another port, between the video packets.
  RtpSender audio(0);
  std::vector<Datagram> mixed;
  for (size_t i = 0; i < sent.size(); ++i) {
    mixed.push_back(sent[i]);
    if (i % 4 == 0) mixed.push_back({uint16_t(sent[i].port + 1), audio.Packet(Bytes(160, 0xFF), uint32_t(i * 160))});
  }
  const std::string header = WriteHeader(dir, VIDEO_H264_VARIANT, AUDIO_G711_ULAW);
  std::vector<Bytes> packets;
  for (const Datagram& d : mixed) packets.push_back(d.bytes);
  WriteBytes(dir + "/s.pcap", PcapFile(mixed));
  WriteBytes(dir + "/s_null.pcap", PcapFile(mixed, kLinkNull));
  WriteBytes(dir + "/s_raw.pcap", PcapFile(mixed, kLinkRaw));
  WriteBytes(dir + "/s_cooked.pcap", PcapFile(mixed, kLinkLinuxCooked));
  WriteBytes(dir + "/s.pcapng", PcapngFile(mixed));
  WriteBytes(dir + "/s.rtp", LengthPrefixed(packets));
  const MediaHeaderBytes h = MakeMediaHeader(
      NewMediaHeader{.systemFormat = SYSTEM_RTP, .videoFormat = VIDEO_H264_VARIANT, .audioFormat = AUDIO_G711_ULAW});
  Bytes withHeader(h.begin(), h.end());
  const Bytes prefixed = LengthPrefixed(packets);
  withHeader.insert(withHeader.end(), prefixed.begin(), prefixed.end());
  WriteBytes(dir + "/s_header.rtp", withHeader);

  std::string first;
  const std::vector<std::vector<std::string>> runs = {
      {"--header", header, dir + "/s.pcap"},
      {"--header", header, dir + "/s_null.pcap"},
      {"--header", header, dir + "/s_raw.pcap"},
      {"--header", header, dir + "/s_cooked.pcap"},
      {"--header", header, dir + "/s.pcapng"},
      {"--header", header, "--rtp-stream", dir + "/s.rtp"},
      {"--rtp-stream", dir + "/s_header.rtp"},
  };
  for (const auto& args : runs) {
    SCOPED_TRACE(args.back());
    std::vector<std::string> a = {"--framemd5", dir + "/frames.txt"};
    a.insert(a.end(), args.begin(), args.end());
    ToolRun r = RunTool("nqmvr-decode", a);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find(std::to_string(mixed.size()) + " RTP packets, 0 dropped"), std::string::npos) << r.err;
    const std::string frames = ReadFileBytes(dir + "/frames.txt");
    if (first.empty()) first = frames;
    EXPECT_EQ(frames, first);
  }
  EXPECT_EQ(PictureMd5s(dir + "/frames.txt"), reference);
  EXPECT_NE(first.find("\nA "), std::string::npos);

  // Only the video port: no sound blocks, the audio records skipped.
  ToolRun r = RunTool("nqmvr-decode", {"--header", header, "--rtp-port", std::to_string(sent[0].port), "--framemd5",
                                       dir + "/video.txt", dir + "/s.pcap"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find(std::to_string(sent.size()) + " RTP packets, 0 dropped"), std::string::npos) << r.err;
  EXPECT_EQ(ReadFileBytes(dir + "/video.txt").find("A "), std::string::npos);

  // One packet lost from the middle of the sequence.
  std::vector<Datagram> lossy = sent;
  lossy.erase(lossy.begin() + long(lossy.size() / 2));
  WriteBytes(dir + "/lossy.pcap", PcapFile(lossy));
  r = RunTool("nqmvr-decode", {"--header", header, dir + "/lossy.pcap"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find(std::to_string(lossy.size()) + " RTP packets, 1 dropped"), std::string::npos) << r.err;

  // A capture needs its header named; --rtp-port needs a capture.
  r = RunTool("nqmvr-decode", {dir + "/s.pcap"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("is a packet capture: name its media-file header with --header"), std::string::npos) << r.err;
  r = RunTool("nqmvr-decode", {"--rtp-port", "5000", "--rtp-stream", dir + "/s_header.rtp"});
  EXPECT_EQ(r.status, 1);
  // A length running past the end of the file.
  Bytes cut = withHeader;
  cut.resize(cut.size() - 3);
  WriteBytes(dir + "/cut.rtp", cut);
  r = RunTool("nqmvr-decode", {"--rtp-stream", dir + "/cut.rtp"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("ends inside packet"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace nqmvr::test
