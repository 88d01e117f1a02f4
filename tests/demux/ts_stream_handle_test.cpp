// Transport streams through the exported functions with the real adapters:
// ffmpeg's muxer over syntax "90" H.264 and MP2, and G.711 streams of our
// own writer, fed in pieces of every size.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "codec/audio/g711/g711.h"
#include "nqmvr.h"
#include "support/h264_variant_converter.h"
#include "support/md5.h"
#include "support/mpeg4_es.h"
#include "support/mpa_test_frames.h"
#include "support/ts_writer.h"

namespace nqmvr::test {
namespace {

using Bytes = std::vector<uint8_t>;

std::string Fixture(const std::string& name) { return std::string(NQMVR_TEST_DATA_DIR) + "/" + name; }

std::vector<std::string> ReadLines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);)
    if (!l.empty()) lines.push_back(l);
  return lines;
}

Bytes Header(uint16_t video, uint16_t audio, uint32_t audioBitRate = 64000) {
  Bytes h(40, 0);
  h[0] = 'Q', h[1] = 'Z', h[2] = 'V', h[3] = 'R';
  h[8] = 3;
  h[10] = uint8_t(video), h[11] = uint8_t(video >> 8);
  h[12] = uint8_t(audio), h[13] = uint8_t(audio >> 8);
  for (int i = 0; i < 4; ++i) h[20 + i] = uint8_t(audioBitRate >> (8 * i));
  return h;
}

struct Output {
  std::vector<std::string> pictures;  // MD5 over Y, Cb, Cr
  std::vector<Bytes> planes;          // the pictures as Y, Cb, Cr
  std::vector<int32_t> frameNumbers;
  std::vector<uint32_t> videoTimes;
  Bytes pcm;
  std::vector<uint32_t> audioTimes;
  bool operator==(const Output&) const = default;
};

class TsHandle {
 public:
  explicit TsHandle(const Bytes& header, uint32_t bufferSize = 0) {
    ok_ = NQ_MVR_CreateHandle(header.data(), 0, bufferSize, &h_) == 1;
  }
  ~TsHandle() {
    if (h_) NQ_MVR_DestroyHandle(h_);
  }
  bool ok() const { return ok_; }
  NQ_MVR_Handle* get() { return h_; }

  // Feeds the stream in pieces of `chunk` bytes, taking every frame after
  // each piece (and whenever the input buffer is full).
  Output Run(const Bytes& s, size_t chunk) {
    Output out;
    for (size_t off = 0; off < s.size();) {
      const size_t n = std::min(chunk, s.size() - off);
      if (NQ_MVR_InputData(h_, s.data() + off, uint32_t(n)) != 1) {
        uint32_t e = 0;
        NQ_MVR_GetLastError(h_, &e);
        EXPECT_EQ(e, uint32_t(NQ_MVR_ERROR_BUFFER_FULL));
        if (Drain(out) == 0) {
          ADD_FAILURE() << "no room and no frame at " << off;
          return out;
        }
        continue;
      }
      off += n;
      Drain(out);
    }
    Drain(out);
    return out;
  }

  size_t Drain(Output& out) {
    size_t frames = 0;
    DecodedFrame f;
    while (NQ_MVR_GetOneFrame(h_, &f) == 1) {
      ++frames;
      if (f.kind == NQ_MVR_FRAME_VIDEO) {
        const size_t s = size_t(f.format0) * f.format1;
        Bytes yuv(f.data, f.data + s);
        yuv.insert(yuv.end(), f.data + s + s / 4, f.data + s + s / 2);  // Cb
        yuv.insert(yuv.end(), f.data + s, f.data + s + s / 4);          // Cr
        out.pictures.push_back(Md5Hex(yuv.data(), yuv.size()));
        out.planes.push_back(std::move(yuv));
        out.frameNumbers.push_back(f.frameNumber);
        out.videoTimes.push_back(f.timeStampMs);
      } else {
        out.pcm.insert(out.pcm.end(), f.data, f.data + f.dataLength);
        out.audioTimes.push_back(f.timeStampMs);
      }
    }
    return frames;
  }

 private:
  NQ_MVR_Handle* h_ = nullptr;
  bool ok_ = false;
};

const size_t kChunkSizes[] = {188, 1128, 7, 1, 65536, SIZE_MAX};

// ffmpeg's muxer: the PAT, PMT and SDT repeat, video PES packets are long,
// each MP2 frame has its own PES.
TEST(TsStreamHandleTest, FfmpegH264AndMp2AreExactAtEveryPieceSize) {
  const Bytes ts = ReadWholeFile(Fixture("ts/h264_mp2.ts"));
  const std::vector<std::string> md5s = ReadLines(Fixture("h264v/qcif_b0_qp26.md5"));
  const Bytes pcmRef = ReadWholeFile(Fixture("ts/h264_mp2.pcm"));
  ASSERT_FALSE(ts.empty());
  ASSERT_EQ(md5s.size(), 14u);

  Output whole;
  {
    TsHandle h(Header(NQ_MVR_VIDEO_H264_VARIANT, NQ_MVR_AUDIO_MPEG));
    ASSERT_TRUE(h.ok());
    whole = h.Run(ts, SIZE_MAX);
  }
  // Every frame but the last, which no later PES completes.
  ASSERT_EQ(whole.pictures.size(), md5s.size() - 1);
  for (size_t i = 0; i < whole.pictures.size(); ++i) {
    EXPECT_EQ(whole.pictures[i], md5s[i]) << "picture " << i;
    EXPECT_EQ(whole.frameNumbers[i], int32_t(i));
    EXPECT_EQ(whole.videoTimes[i], whole.videoTimes[0] + 40 * i);
  }
  // The MPEG audio decoder answers one frame behind its input, and the
  // last audio PES stays collected.
  ASSERT_GE(whole.pcm.size(), pcmRef.size() - 3 * 2304);
  ASSERT_LE(whole.pcm.size(), pcmRef.size());
  const PcmDifference d = ComparePcm(whole.pcm.data(), pcmRef.data(), whole.pcm.size());
  EXPECT_LE(d.maxAbs, 2);
  EXPECT_LT(d.rms, 0.5);

  for (size_t chunk : kChunkSizes) {
    TsHandle h(Header(NQ_MVR_VIDEO_H264_VARIANT, NQ_MVR_AUDIO_MPEG));
    ASSERT_TRUE(h.ok());
    EXPECT_TRUE(h.Run(ts, chunk) == whole) << "pieces of " << chunk;
  }
}

// The access units of an Annex B stream, every NAL unit behind a 4-byte
// start code and each unit opened by an access-unit delimiter, as muxers
// write them: a slice NAL unit ends a unit, with the units before it.
std::vector<Bytes> AccessUnits(const Bytes& s) {
  std::vector<size_t> starts;  // first byte after each 00 00 01
  for (size_t i = 0; i + 3 < s.size(); ++i)
    if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1) starts.push_back(i + 3);
  const Bytes aud = {0, 0, 0, 1, 0x09, 0xF0};
  std::vector<Bytes> units;
  Bytes unit = aud;
  for (size_t k = 0; k < starts.size(); ++k) {
    size_t end = k + 1 < starts.size() ? starts[k + 1] - 3 : s.size();
    while (end > starts[k] && s[end - 1] == 0) --end;  // the next start code's leading zeros
    const uint8_t start[] = {0, 0, 0, 1};
    unit.insert(unit.end(), start, start + 4);
    unit.insert(unit.end(), s.begin() + starts[k], s.begin() + end);
    const uint8_t type = s[starts[k]] & 0x1F;
    if (type == 1 || type == 5) {
      units.push_back(unit);
      unit = aud;
    }
  }
  return units;
}

// Writes the access units with our writer (with and without a G.711 block
// behind each) and checks the pictures at several piece sizes.
void ExpectExactThroughTs(const std::vector<Bytes>& units, const std::vector<std::string>& md5s,
                          uint16_t videoFormat, uint32_t throwB = 0);

// x264 with one B frame between anchors, in our own writer's stream, with
// and without a G.711 block after every picture: P frames wait for their B
// frame across the audio blocks, and one that waits in vain (before the next
// IDR picture) goes on alone, so every picture but the last one comes out,
// numbered in display order.
TEST(TsStreamHandleTest, H264WithBFramesAndInterleavedAudioIsExact) {
  const Bytes x264 = ReadWholeFile(Fixture("h264v/qcif_b1_qp32.264"));
  const std::vector<std::string> md5s = ReadLines(Fixture("h264v/qcif_b1_qp32.md5"));
  VariantStream v;
  std::string error;
  ASSERT_TRUE(ConvertToVariant(x264.data(), x264.size(), &v, &error)) << error;
  ExpectExactThroughTs(AccessUnits(v.standardForm), md5s, NQ_MVR_VIDEO_H264_VARIANT);
}

// Decoder A (video format 0x100) on the x264 stream itself, its B frames
// thrown away: the anchor pictures but the last one come out.
TEST(TsStreamHandleTest, ConstrainedH264AnchorsAreExact) {
  const Bytes x264 = ReadWholeFile(Fixture("h264/qcif_b1_qp26.264"));
  std::vector<std::string> anchors;
  for (const std::string& l : ReadLines(Fixture("h264/qcif_b1_qp26.md5")))
    if (l[0] != 'B') anchors.push_back(l.substr(l.find(' ') + 1));
  ExpectExactThroughTs(AccessUnits(x264), anchors, NQ_MVR_VIDEO_H264, 2);
}

void ExpectExactThroughTs(const std::vector<Bytes>& units, const std::vector<std::string>& md5s,
                          uint16_t videoFormat, uint32_t throwB) {
  if (throwB == 0) {
    ASSERT_EQ(units.size(), md5s.size());
  }
  for (bool audioBetween : {false, true}) {
    TsWriter w;
    w.Pat(1, 0x100);
    w.Pmt(0x100, 1, {{0x1B, 0x101, {}}, {0x90, 0x102, {}}});
    Bytes expectedPcm;
    for (size_t i = 0; i < units.size(); ++i) {
      TsPesOptions o;
      o.pts90k = 3600 * i;
      w.Pes(0x101, 0xE0, units[i], o);
      if (!audioBetween) continue;
      Bytes block(320, uint8_t(i * 13));
      w.Pes(0x102, 0xC0, block, o);
      if (i + 1 == units.size()) continue;
      std::vector<int16_t> pcm(block.size());
      G711_Decode(0, uint32_t(pcm.size()), pcm.data(), block.data());
      const uint8_t* p = reinterpret_cast<const uint8_t*>(pcm.data());
      expectedPcm.insert(expectedPcm.end(), p, p + 2 * pcm.size());
    }
    for (size_t chunk : {size_t(SIZE_MAX), size_t(188), size_t(7)}) {
      TsHandle h(Header(videoFormat, NQ_MVR_AUDIO_G711_ULAW));
      ASSERT_TRUE(h.ok());
      ASSERT_EQ(NQ_MVR_SetThrowBFrameNum(h.get(), throwB), 0);
      const Output out = h.Run(w.bytes(), chunk);
      ASSERT_EQ(out.pictures.size(), md5s.size() - 1) << chunk << " audio " << audioBetween;
      for (size_t i = 0; i < out.pictures.size(); ++i) {
        EXPECT_EQ(out.pictures[i], md5s[i]) << "picture " << i << " pieces of " << chunk;
        if (throwB == 0) {
          EXPECT_EQ(out.frameNumbers[i], int32_t(i));
        }
      }
      EXPECT_EQ(out.pcm, expectedPcm);
    }
  }
}

// The lowest PSNR of the three planes of two Y, Cb, Cr pictures.
double LowestPlanePsnr(const uint8_t* a, const uint8_t* b, size_t luma) {
  return std::min({PlanePsnr(a, b, luma), PlanePsnr(a + luma, b + luma, luma / 4),
                   PlanePsnr(a + luma * 5 / 4, b + luma * 5 / 4, luma / 4)});
}

// ffmpeg's muxer over its own MPEG-4 stream: the pictures within the MPEG-4
// tolerance of ffmpeg's decode (the inverse transforms differ), the same at
// every piece size.
TEST(TsStreamHandleTest, FfmpegMpeg4IsWithinTheMpeg4Tolerance) {
  const Bytes ts = ReadWholeFile(Fixture("ts/mpeg4_mp2.ts"));
  const Bytes ref = ReadWholeFile(Fixture("mpeg4/plain.yuv"));
  const size_t luma = 176 * 144, picture = luma * 3 / 2;
  ASSERT_EQ(ref.size(), 6 * picture);
  Output whole;
  {
    TsHandle h(Header(NQ_MVR_VIDEO_MPEG4, NQ_MVR_AUDIO_MPEG));
    ASSERT_TRUE(h.ok());
    whole = h.Run(ts, SIZE_MAX);
  }
  ASSERT_EQ(whole.planes.size(), 5u);  // the last picture stays collected
  for (size_t i = 0; i < whole.planes.size(); ++i) {
    ASSERT_EQ(whole.planes[i].size(), picture);
    EXPECT_GE(LowestPlanePsnr(whole.planes[i].data(), ref.data() + i * picture, luma), 45.0) << i;
    EXPECT_EQ(whole.frameNumbers[i], int32_t(i));
  }
  EXPECT_FALSE(whole.pcm.empty());
  for (size_t chunk : kChunkSizes) {
    TsHandle h(Header(NQ_MVR_VIDEO_MPEG4, NQ_MVR_AUDIO_MPEG));
    ASSERT_TRUE(h.ok());
    EXPECT_TRUE(h.Run(ts, chunk) == whole) << "pieces of " << chunk;
  }
}

// G.711 in stream types 0x90 (mu-law) and 0x91 (A-law), with a video PID
// in the PMT that never carries data.
TEST(TsStreamHandleTest, G711BlocksAreExactAtEveryPieceSize) {
  for (uint16_t format : {uint16_t(NQ_MVR_AUDIO_G711_ULAW), uint16_t(NQ_MVR_AUDIO_G711_ALAW)}) {
    TsWriter w;
    w.Pat(1, 0x100);
    w.Pmt(0x100, 1, {{0x1B, 0x101, {}}, {uint8_t(format == NQ_MVR_AUDIO_G711_ULAW ? 0x90 : 0x91), 0x102, {}}});
    std::vector<Bytes> blocks;
    for (int b = 0; b < 12; ++b) {
      Bytes block(320 + 8 * b);
      for (size_t i = 0; i < block.size(); ++i) block[i] = uint8_t(b * 37 + i * 11);
      TsPesOptions o;
      o.pts90k = 90000 + 3600 * uint64_t(b);
      w.Pes(0x102, 0xC0, block, o);
      if (b % 4 == 3) w.Null();
      blocks.push_back(block);
    }
    Bytes expected;
    for (size_t b = 0; b + 1 < blocks.size(); ++b) {
      std::vector<int16_t> pcm(blocks[b].size());
      G711_Decode(format == NQ_MVR_AUDIO_G711_ALAW ? 1 : 0, uint32_t(pcm.size()), pcm.data(),
                  blocks[b].data());
      const uint8_t* p = reinterpret_cast<const uint8_t*>(pcm.data());
      expected.insert(expected.end(), p, p + 2 * pcm.size());
    }
    for (size_t chunk : kChunkSizes) {
      TsHandle h(Header(NQ_MVR_VIDEO_H264_VARIANT, format, 64000));
      ASSERT_TRUE(h.ok());
      const Output out = h.Run(w.bytes(), chunk);
      EXPECT_EQ(out.pcm, expected) << "pieces of " << chunk;
      ASSERT_EQ(out.audioTimes.size(), blocks.size() - 1);
      for (size_t b = 0; b < out.audioTimes.size(); ++b) EXPECT_EQ(out.audioTimes[b], 1000 + 40 * b);
    }
  }
}

}  // namespace
}  // namespace nqmvr::test

namespace nqmvr::test {
namespace {

// The parser takes only the video formats it has a reader for: a header
// without one (audio only, or motion JPEG) opens no transport-stream handle.
TEST(TsStreamHandleTest, HeadersWithoutAReadableVideoFormatOpenNoHandle) {
  for (uint16_t video : {uint16_t(0), uint16_t(NQ_MVR_VIDEO_MJPEG)}) {
    NQ_MVR_Handle* h = reinterpret_cast<NQ_MVR_Handle*>(1);
    EXPECT_EQ(NQ_MVR_CreateHandle(Header(video, NQ_MVR_AUDIO_MPEG).data(), 0, 0, &h), 0) << video;
    EXPECT_EQ(h, nullptr);
  }
  for (uint16_t video : {uint16_t(NQ_MVR_VIDEO_H264_VARIANT), uint16_t(NQ_MVR_VIDEO_H264)}) {
    TsHandle h(Header(video, 0));
    EXPECT_TRUE(h.ok()) << video;
  }
}

}  // namespace
}  // namespace nqmvr::test
