// Program streams through the exported functions with the real parser,
// adapters and decoders: x264 fixtures turned into variant H.264 pictures,
// x264 fixtures of decoder A's subset and ffmpeg MPEG-4 fixtures, with G.711
// or MPEG audio between them, written in the marked and the plain form.
// Every H.264 picture must equal ffmpeg's decode of the original, every
// MPEG-4 picture lie within the MPEG-4 tolerance of it, the G.711 sound equal
// ffmpeg's expansion of the codes, the MPEG audio mpg123's output within the
// MPEG audio tolerance.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <process.h>
#define getpid _getpid
#else
#include <unistd.h>
#endif

#include "nqmvr.h"
#include "platform/trace.h"
#include "support/avc_test_stream.h"
#include "support/ffmpeg_frame_md5.h"
#include "support/group_stream_writer.h"
#include "support/md5.h"
#include "support/mpa_test_frames.h"
#include "support/mpeg4_es.h"
#include "support/ps_stream_writer.h"
#include "support/ps_variant_stream.h"

namespace nqmvr::test {
namespace {

const std::string kData = NQMVR_TEST_DATA_DIR;

struct Fixture {
  std::string name;
  VariantStream stream;
  std::vector<std::string> reference;
  uint32_t bFrames = 0;  // B pictures behind each P picture
};

std::vector<Fixture> LoadFixtures() {
  std::vector<Fixture> out;
  const std::string dir = kData + "/h264v";
  for (const std::string& name : ListVariantFixtures(dir)) {
    Fixture f{name, {}, {}, 0};
    std::string error;
    EXPECT_TRUE(LoadVariantFixture(dir, name, &f.stream, &f.reference, &error)) << name << ": " << error;
    for (const VariantGroup& g : f.stream.groups) f.bFrames = std::max(f.bFrames, g.bFrames);
    out.push_back(std::move(f));
  }
  EXPECT_FALSE(out.empty());
  return out;
}

// G.711 blocks of 320 codes (40 ms), every code value used.
std::vector<Bytes> G711Blocks(size_t count) {
  std::vector<Bytes> out;
  for (size_t b = 0; b < count; ++b) {
    Bytes block(320);
    for (size_t i = 0; i < block.size(); ++i) block[i] = uint8_t(b * 53 + i * 7 + (i >> 3));
    out.push_back(std::move(block));
  }
  return out;
}

// ffmpeg's expansion of the codes.
Bytes ExpandG711(const std::vector<Bytes>& blocks, bool alaw) {
  const Bytes table = ReadWholeFile(kData + (alaw ? "/g711/alaw_codes.s16" : "/g711/ulaw_codes.s16"));
  EXPECT_EQ(table.size(), 512u);
  Bytes pcm;
  for (const Bytes& block : blocks)
    for (uint8_t code : block) {
      pcm.push_back(table[2 * code]);
      pcm.push_back(table[2 * code + 1]);
    }
  return pcm;
}

std::vector<Bytes> SplitMpaFrames(const Bytes& file, size_t frameBytes) {
  std::vector<Bytes> out;
  for (size_t at = 0; at + frameBytes <= file.size(); at += frameBytes)
    out.emplace_back(file.begin() + ptrdiff_t(at), file.begin() + ptrdiff_t(at + frameBytes));
  return out;
}

struct Decoded {
  std::vector<std::string> pictures;
  std::vector<Bytes> yuv;  // the pictures as handed out (Y, Cr, Cb)
  Bytes pcm;
  size_t audioBlocks = 0;
};

struct HeaderAudio {
  uint16_t format = AUDIO_G711_ALAW;
  uint8_t channels = 1;
  uint32_t sampleRate = 8000, bitRate = 64000;
};

// Feeds `stream` in pieces of `chunk` bytes (0: whole), taking the frames out.
Decoded DecodeThroughHandle(const Bytes& stream, size_t chunk, const HeaderAudio& audio = {},
                            uint16_t videoFormat = VIDEO_H264_VARIANT, uint32_t throwB = 0) {
  const MediaHeaderBytes header = MakeMediaHeader(NewMediaHeader{.systemFormat = SYSTEM_PROGRAM,
                                                                 .videoFormat = videoFormat,
                                                                 .audioFormat = audio.format,
                                                                 .audioChannels = audio.channels,
                                                                 .audioSampleRate = audio.sampleRate,
                                                                 .audioBitRate = audio.bitRate});
  Decoded out;
  NQ_MVR_Handle* h = nullptr;
  EXPECT_EQ(NQ_MVR_CreateHandle(header.data(), 0, 0, &h), 1);
  if (!h) return out;
  if (throwB) {
    EXPECT_EQ(NQ_MVR_SetThrowBFrameNum(h, throwB), 0);
  }
  const size_t step = chunk ? chunk : stream.size();
  for (size_t at = 0; at < stream.size(); at += step) {
    const size_t n = std::min(step, stream.size() - at);
    EXPECT_EQ(NQ_MVR_InputData(h, stream.data() + at, uint32_t(n)), 1);
    DecodedFrame f{};
    while (NQ_MVR_GetOneFrame(h, &f) == 1) {
      if (f.kind == NQ_MVR_FRAME_VIDEO) {
        out.pictures.push_back(PictureMd5(f.data, f.format0, f.format1));
        out.yuv.emplace_back(f.data, f.data + f.dataLength);
      } else {
        out.pcm.insert(out.pcm.end(), f.data, f.data + f.dataLength);
        ++out.audioBlocks;
      }
    }
  }
  NQ_MVR_DestroyHandle(h);
  return out;
}

PsStreamOptions MarkedOptions(const Fixture& f, uint8_t audioType) {
  PsStreamOptions o;
  o.audioStreamType = audioType;
  o.video.width = uint16_t(f.stream.width);
  o.video.height = uint16_t(f.stream.height);
  o.video.bFramesPerGroup = uint8_t(f.bFrames);
  o.maxPesPayload = 700;  // most pictures go over several PES packets
  return o;
}

PsStreamOptions PlainOptions(uint8_t audioType) {
  PsStreamOptions o;
  o.marked = false;
  o.audioStreamType = audioType;
  o.maxPesPayload = 700;
  return o;
}

TEST(PsStreamDecode, MarkedStreamsGiveEveryPictureAndTheG711Sound) {
  for (const Fixture& f : LoadFixtures()) {
    SCOPED_TRACE(f.name);
    const std::vector<Bytes> audio = G711Blocks(f.stream.groups.size() + 1);
    const Bytes ps = WritePsStream(PsVariantFrames(f.stream, audio, kPsFrameTicks), MarkedOptions(f, 0x90));
    std::vector<std::string> expected;
    ASSERT_TRUE(PsExpectedMd5s(f.stream, f.reference, int(f.bFrames), &expected));
    EXPECT_GE(expected.size() + 4, f.reference.size()) << "most pictures come out";
    for (size_t chunk : {size_t(1), size_t(7), size_t(2048), size_t(0)}) {
      SCOPED_TRACE(testing::Message() << "chunk " << chunk);
      const Decoded d = DecodeThroughHandle(ps, chunk);
      EXPECT_EQ(d.pictures, expected);
      // Stream type 0x90 is A-law; the last block waits for a further PES.
      EXPECT_EQ(d.pcm, ExpandG711(std::vector<Bytes>(audio.begin(), audio.end()), true));
    }
  }
}

TEST(PsStreamDecode, PlainStreamsGiveTheAnchorPicturesAndTheG711Sound) {
  for (const Fixture& f : LoadFixtures()) {
    SCOPED_TRACE(f.name);
    const std::vector<Bytes> audio = G711Blocks(f.stream.groups.size() + 1);
    const Bytes ps = WritePsStream(PsVariantFrames(f.stream, audio, kPsFrameTicks), PlainOptions(0x91));
    std::vector<std::string> expected;
    ASSERT_TRUE(PsExpectedMd5s(f.stream, f.reference, -1, &expected));
    for (size_t chunk : {size_t(1), size_t(7), size_t(2048), size_t(0)}) {
      SCOPED_TRACE(testing::Message() << "chunk " << chunk);
      const Decoded d = DecodeThroughHandle(ps, chunk, {.format = AUDIO_G711_ULAW});
      EXPECT_EQ(d.pictures, expected);
      // 0x91 is u-law; the last block is completed by nothing.
      EXPECT_EQ(d.pcm, ExpandG711(std::vector<Bytes>(audio.begin(), audio.end() - 1), false));
    }
  }
}

struct MpaCase {
  const char* name;
  size_t frameBytes;
  uint8_t channels;
  uint32_t sampleRate, bitRate;
};

void ExpectMpegAudio(const Decoded& d, const Bytes& ref, size_t frames, size_t pcmFrame) {
  ASSERT_EQ(d.pcm.size(), frames * pcmFrame);
  ASSERT_LE(d.pcm.size(), ref.size());
  const PcmDifference diff = ComparePcm(d.pcm.data(), ref.data(), d.pcm.size());
  EXPECT_LE(diff.maxAbs, 2);
  EXPECT_LT(diff.rms, 0.5);
}

// MPEG audio frames between the pictures: marked (the rate and channels from
// the map's audio descriptor) and plain (from the media-file header).
TEST(PsStreamDecode, MpegAudioBetweenThePicturesDecodesLikeTheReference) {
  const Fixture f = LoadFixtures().front();
  const MpaCase cases[] = {{"l2_mono_64_48k", 192, 1, 48000, 64000}, {"l2_stereo_64_32k", 288, 2, 32000, 64000}};
  for (const MpaCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Bytes> frames = SplitMpaFrames(ReadMpaFixture(std::string(c.name) + ".mp2"), c.frameBytes);
    const Bytes ref = ReadMpaFixture(std::string(c.name) + ".pcm");
    ASSERT_GE(frames.size(), 5u);
    const size_t pcmFrame = 2304u * c.channels;
    const std::vector<PsFrame> stream = PsVariantFrames(f.stream, frames, 1152 * 90000 / c.sampleRate);
    const HeaderAudio header{AUDIO_MPEG, c.channels, c.sampleRate, c.bitRate};

    PsStreamOptions marked = MarkedOptions(f, 0x03);
    marked.audio = {uint16_t(c.frameBytes), uint8_t(c.channels - 1), c.sampleRate, c.bitRate};
    // The header's audio words are not read for a marked stream.
    const Decoded m = DecodeThroughHandle(WritePsStream(stream, marked), 2048, {.format = AUDIO_MPEG});
    // The first frame only starts the decoder; each later one yields the one before.
    ExpectMpegAudio(m, ref, frames.size() - 1, pcmFrame);

    const Decoded p = DecodeThroughHandle(WritePsStream(stream, PlainOptions(0x04)), 7, header);
    // Plain: the last frame also waits for a further PES.
    ExpectMpegAudio(p, ref, frames.size() - 2, pcmFrame);
  }
}

// ffmpeg's program-stream demuxer gives back the elementary streams the
// writer put in, byte for byte, in both forms; the video decodes in ffmpeg to
// the reference pictures. (ffmpeg takes stream 0xC0 for MPEG audio, so the
// audio of this check is MP2; G.711 bytes on 0xC0 it does not give back.)
TEST(PsStreamDecode, FfmpegDemuxesTheWrittenStreamsToTheirElementaryStreams) {
  if (std::system("ffmpeg -version > /dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg not installed";
  const Fixture f = LoadFixtures().back();
  const std::vector<Bytes> audio = SplitMpaFrames(ReadMpaFixture("l2_mono_64_48k.mp2"), 192);
  const std::vector<PsFrame> frames = PsVariantFrames(f.stream, audio, 1152 * 90000 / 48000);
  Bytes video, sound;
  for (const PsFrame& fr : frames) {
    Bytes& to = fr.kind == PS_FRAME_AUDIO ? sound : video;
    to.insert(to.end(), fr.data.begin(), fr.data.end());
  }
  const std::string base = testing::TempDir() + "/ps_ffmpeg." + std::to_string(getpid());
  for (bool marked : {true, false}) {
    SCOPED_TRACE(marked ? "marked" : "plain");
    const Bytes ps = WritePsStream(frames, marked ? MarkedOptions(f, 0x03) : PlainOptions(0x03));
    {
      std::ofstream out(base + ".ps", std::ios::binary);
      out.write(reinterpret_cast<const char*>(ps.data()), std::streamsize(ps.size()));
    }
    const std::string cmd = "ffmpeg -v error -y -f mpeg -i '" + base + ".ps' -map 0:v -c copy -f h264 '" + base +
                            ".264' -map 0:a -c copy -f mp2 '" + base + ".mp2'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    EXPECT_EQ(ReadWholeFile(base + ".264"), video);
    EXPECT_EQ(ReadWholeFile(base + ".mp2"), sound);
  }
  std::vector<std::string> got;
  EXPECT_TRUE(FfmpegFrameMd5s(base + ".264", &got));
  EXPECT_EQ(got, f.reference);
  for (const char* ext : {".ps", ".264", ".mp2"}) std::remove((base + ext).c_str());
}

// ffmpeg's own program streams are not the ones this library reads: `-f vob`
// writes no stream map (every PES is skipped), `-f mpeg` MPEG-1 packs
// (refused). Nothing comes out, in any piece size, and nothing breaks.
TEST(PsStreamDecode, FfmpegMadeProgramStreamsDecodeNothing) {
  for (const char* name : {"ffmpeg_vob.mpg", "ffmpeg_mpeg.mpg"}) {
    SCOPED_TRACE(name);
    const Bytes ps = ReadWholeFile(kData + "/ps/" + name);
    ASSERT_GT(ps.size(), 10000u);
    for (size_t chunk : {size_t(1), size_t(2048), size_t(0)}) {
      const Decoded d =
          DecodeThroughHandle(ps, chunk, {.format = AUDIO_MPEG, .channels = 1, .sampleRate = 48000, .bitRate = 64000});
      EXPECT_TRUE(d.pictures.empty());
      EXPECT_EQ(d.audioBlocks, 0u);
    }
  }
}

// Decoder A (video format 0x100): x264 streams in its subset, marked and
// plain, every anchor picture equal to ffmpeg's decode (the B pictures are
// thrown away: the plain form drops them, and the marked groups are decoded
// with a throw-B count of 2).
TEST(PsStreamDecode, ConstrainedH264AnchorsBitExact) {
  const std::string dir = kData + "/h264";
  const std::vector<std::string> names = ListAvcFixtures(dir);
  ASSERT_FALSE(names.empty());
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    AvcStream avc;
    std::vector<AvcReference> reference;
    std::string error;
    ASSERT_TRUE(LoadAvcFixture(dir, name, &avc, &reference, &error)) << error;
    std::vector<std::pair<PsFrameKind, Bytes>> list;
    for (const AvcPicture& p : avc.pictures)
      list.emplace_back(p.type == 'I' ? PS_FRAME_I : p.type == 'P' ? PS_FRAME_P : PS_FRAME_B, p.payload);
    const std::vector<PsVariantPicture> pictures = PsPicturesInDecodingOrder(std::move(list));
    uint32_t bFrames = 0;
    for (const AvcGroup& g : avc.groups) bFrames = std::max(bFrames, g.bFrames);

    // Marked: a P picture with fewer B pictures than the map announces waits
    // for them and is lost; the P pictures after it, up to the next I
    // picture, are decoded from the wrong reference (their MD5 is not
    // checked, shown as "").
    std::vector<std::string> marked, plain;
    bool broken = false;
    for (size_t i = 0; i < pictures.size(); ++i) {
      const PsVariantPicture& p = pictures[i];
      if (p.kind == PS_FRAME_B) continue;
      size_t n = 0;
      while (i + 1 + n < pictures.size() && pictures[i + 1 + n].kind == PS_FRAME_B) ++n;
      const std::string& md5 = reference.at(p.display).md5;
      plain.push_back(md5);
      if (p.kind == PS_FRAME_I) broken = false;
      if (p.kind == PS_FRAME_I || n == bFrames) marked.push_back(broken ? "" : md5);
      else broken = true;
    }
    auto matches = [](const std::vector<std::string>& got, const std::vector<std::string>& want) {
      if (got.size() != want.size()) return false;
      for (size_t k = 0; k < got.size(); ++k)
        if (!want[k].empty() && got[k] != want[k]) return false;
      return true;
    };
    const std::vector<Bytes> audio = G711Blocks(4);
    const std::vector<PsFrame> frames = PsVariantFrames(pictures, audio, kPsFrameTicks);
    PsStreamOptions o = PlainOptions(0x90);
    o.video.width = uint16_t(avc.width);
    o.video.height = uint16_t(avc.height);
    o.video.bFramesPerGroup = uint8_t(bFrames);
    for (bool isMarked : {true, false}) {
      o.marked = isMarked;
      const Bytes ps = WritePsStream(frames, o);
      // A plain stream is sized from the SPS without its cropping.
      if (!isMarked && (avc.width % 16 || avc.height % 16)) continue;
      for (size_t chunk : {size_t(7), size_t(0)}) {
        SCOPED_TRACE(testing::Message() << (isMarked ? "marked" : "plain") << " chunk " << chunk);
        const std::vector<std::string> got = DecodeThroughHandle(ps, chunk, {}, VIDEO_H264, 2).pictures;
        EXPECT_TRUE(matches(got, isMarked ? marked : plain)) << testing::PrintToString(got);
      }
    }
  }
}

// The MPEG-4 fixtures (ffmpeg m4v, I and P VOPs) marked and plain, every
// picture within the MPEG-4 tolerance of ffmpeg's decode.
TEST(PsStreamDecode, Mpeg4PicturesWithinTolerance) {
  const std::string dir = kData + "/mpeg4";
  std::ifstream list(dir + "/cases.txt");
  ASSERT_TRUE(list);
  std::string name;
  uint32_t width, height;
  int checked = 0;
  while (list >> name >> width >> height) {
    SCOPED_TRACE(name);
    const Bytes ref = ReadWholeFile(dir + "/" + name + ".yuv");
    std::vector<std::pair<PsFrameKind, Bytes>> vops;
    for (const Bytes& vop : SplitMpeg4Vops(ReadWholeFile(dir + "/" + name + ".m4v")))
      vops.emplace_back(Mpeg4VopType(vop) == 0 ? PS_FRAME_I : PS_FRAME_P, vop);
    const size_t c = size_t(width) * height;
    ASSERT_EQ(ref.size(), vops.size() * c * 3 / 2);
    const std::vector<PsFrame> frames = PsVariantFrames(PsPicturesInDecodingOrder(vops), G711Blocks(2), kPsFrameTicks);
    PsStreamOptions o = PlainOptions(0x90);
    o.videoStreamType = 0x10;
    o.video.width = uint16_t(width);
    o.video.height = uint16_t(height);
    for (bool isMarked : {true, false}) {
      SCOPED_TRACE(isMarked ? "marked" : "plain");
      o.marked = isMarked;
      const Decoded d = DecodeThroughHandle(WritePsStream(frames, o), 2048, {}, VIDEO_MPEG4);
      ASSERT_EQ(d.yuv.size(), vops.size());
      for (size_t i = 0; i < d.yuv.size(); ++i) {
        const uint8_t* got = d.yuv[i].data();
        const uint8_t* r = ref.data() + i * c * 3 / 2;
        const double y = PlanePsnr(got, r, c), cb = PlanePsnr(got + c + c / 4, r + c, c / 4),
                     cr = PlanePsnr(got + c, r + c + c / 4, c / 4);
        EXPECT_GE(std::min({y, cb, cr}), 45.0) << "picture " << i;
      }
    }
    ++checked;
  }
  EXPECT_GT(checked, 0);
}

}  // namespace
}  // namespace nqmvr::test
