// The MPEG-4 adapter: its refusals and key latch, and ffmpeg's stream in a
// packet-group stream of video format 3 decoded through the handle and
// compared with ffmpeg's own decoding.
#include <gtest/gtest.h>

#include <memory>

#include "adapters/mpeg4_video_decoder.h"
#include "api/components.h"
#include "nqmvr.h"
#include "support/group_stream_writer.h"
#include "support/mpeg4_es.h"

namespace nqmvr::test {
namespace {

const std::string kData = std::string(NQMVR_TEST_DATA_DIR) + "/mpeg4/";

std::vector<Bytes> PlainVops() { return SplitMpeg4Vops(ReadWholeFile(kData + "plain.m4v")); }

VideoFrameInfo Info(uint32_t groupMode, uint32_t width = 176, uint32_t height = 144) {
  VideoFrameInfo i{};
  i.groupMode = groupMode;
  i.blockCount = 1;
  i.width = width;
  i.height = height;
  i.frameIntervalMs = 40;
  return i;
}

std::unique_ptr<VideoDecoder> MakeAdapter() {
  std::unique_ptr<VideoDecoder> d;
  EXPECT_EQ(MakeMpeg4VideoDecoder(d), NQ_OK);
  return d;
}

TEST(Mpeg4VideoDecoder, RefusesWhatOneBufferedPictureCannotServe) {
  auto d = MakeAdapter();
  Bytes rec = Mpeg4Record(PlainVops()[0]);
  struct Case {
    const char* what;
    VideoFrameInfo info;
    DecodeResult expected;
  };
  VideoFrameInfo twoBlocks = Info(GROUP_MODE_KEY);
  twoBlocks.blockCount = 2;
  const Case cases[] = {
      {"two blocks", twoBlocks, NQ_ERR_BAD_ARGUMENT},
      {"one B frame announced", Info(GROUP_MODE_ANCHOR_1B), NQ_ERR_BAD_ARGUMENT},
      {"two B frames announced", Info(GROUP_MODE_ANCHOR_2B), NQ_ERR_BAD_ARGUMENT},
      {"mode 0x1002", Info(0x1002), NQ_ERR_NOT_READY},
      {"mode 0x1006", Info(0x1006), NQ_ERR_BAD_ARGUMENT},
      {"too narrow", Info(GROUP_MODE_KEY, 80, 144), NQ_ERR_BAD_ARGUMENT},
      {"too low", Info(GROUP_MODE_KEY, 176, 48), NQ_ERR_BAD_ARGUMENT},
      {"anchor before a key group", Info(GROUP_MODE_ANCHOR), NQ_ERR_NOT_READY},
  };
  for (const Case& c : cases) {
    VideoFrameInfo info = c.info;
    EXPECT_EQ(d->Decode(rec.data(), uint32_t(rec.size()), &info), c.expected) << c.what;
  }
  DecodedFrame f{};
  uint32_t pending = 7;
  EXPECT_EQ(d->GetFrame(&f, &pending), NQ_ERR_NOT_READY);
  EXPECT_EQ(d->GetFrame(nullptr, &pending), NQ_ERR_BAD_ARGUMENT);
  uint32_t previous = 0;
  EXPECT_EQ(d->SetThrowBFrameNum(1, &previous), NQ_ERR_UNSUPPORTED);
  EXPECT_EQ(d->SetThrowBFrameNum(3, &previous), NQ_ERR_BAD_ARGUMENT);
  EXPECT_EQ(d->SetThrowBFrameNum(1, nullptr), NQ_ERR_BAD_ARGUMENT);
}

TEST(Mpeg4VideoDecoder, KeyLatchAndFailedGroups) {
  auto d = MakeAdapter();
  const std::vector<Bytes> vops = PlainVops();
  Bytes key = Mpeg4Record(vops[0]);
  VideoFrameInfo info = Info(GROUP_MODE_KEY);
  ASSERT_EQ(d->Decode(key.data(), uint32_t(key.size()), &info), NQ_OK);
  DecodedFrame f{};
  uint32_t pending = 7;
  ASSERT_EQ(d->GetFrame(&f, &pending), NQ_OK);
  EXPECT_EQ(pending, 0u);
  EXPECT_EQ(f.dataLength, 176u * 144 * 3 / 2);
  EXPECT_EQ(f.format2, 25u);

  // A payload length past the group's end fails the group; a failed key
  // group closes the latch.
  Bytes cut(key.begin(), key.end() - 1);
  EXPECT_EQ(d->Decode(cut.data(), uint32_t(cut.size()), &info), NQ_ERR_NEED_MORE_DATA);
  Bytes p = Mpeg4Record(vops[1]);
  VideoFrameInfo anchor = Info(GROUP_MODE_ANCHOR);
  EXPECT_EQ(d->Decode(p.data(), uint32_t(p.size()), &anchor), NQ_ERR_NOT_READY);
  ASSERT_EQ(d->Decode(key.data(), uint32_t(key.size()), &info), NQ_OK);
  ASSERT_EQ(d->Decode(p.data(), uint32_t(p.size()), &anchor), NQ_OK);
  EXPECT_EQ(d->ClearBuffer(), NQ_OK);
  EXPECT_EQ(d->GetFrame(&f, &pending), NQ_ERR_NOT_READY);
  EXPECT_EQ(d->Decode(p.data(), uint32_t(p.size()), &anchor), NQ_ERR_NOT_READY);

  // A new size makes a new decoder; a stream of another size fails in it.
  VideoFrameInfo bigger = Info(GROUP_MODE_KEY, 352, 288);
  EXPECT_EQ(d->Decode(key.data(), uint32_t(key.size()), &bigger), NQ_ERR_NEED_MORE_DATA);
  ASSERT_EQ(d->Decode(key.data(), uint32_t(key.size()), &info), NQ_OK);
}

TEST(Mpeg4VideoDecoder, GroupStreamDecodesThroughTheHandle) {
  const std::vector<Bytes> vops = PlainVops();
  const Bytes ref = ReadWholeFile(kData + "plain.yuv");
  const size_t c = 176 * 144, pictureBytes = c * 3 / 2;
  ASSERT_EQ(ref.size(), vops.size() * pictureBytes);
  GroupStreamWriter w(NewMediaHeader{.systemFormat = SYSTEM_GROUP, .videoFormat = VIDEO_MPEG4});
  // A P group before any key group is dropped.
  w.AddVideoGroup({.frameNumber = 100, .pictureSize = PictureSize(176, 144), .frameRate = 25,
                   .keyGroup = false},
                  VideoBlock(FRAME_TYPE_P, vops[1], 0));
  for (size_t k = 0; k < vops.size(); ++k)
    w.AddVideoGroup({.frameNumber = uint32_t(k), .timeStamp = uint32_t(64 * k),
                     .pictureSize = PictureSize(176, 144), .frameRate = 25, .keyGroup = k == 0},
                    VideoBlock(k == 0 ? FRAME_TYPE_I : FRAME_TYPE_P, vops[k], 0));
  NQ_MVR_Handle* h = nullptr;
  ASSERT_EQ(NQ_MVR_CreateHandle(w.bytes().data(), 0, 0, &h), 1);
  std::vector<std::pair<int32_t, Bytes>> pictures;
  for (const Bytes& piece : SplitRandom(w.body(), 5, 700)) {
    ASSERT_EQ(NQ_MVR_InputData(h, piece.data(), uint32_t(piece.size())), 1);
    DecodedFrame f{};
    while (NQ_MVR_GetOneFrame(h, &f) == 1) {
      ASSERT_EQ(f.kind, uint32_t(NQ_MVR_FRAME_VIDEO));
      ASSERT_EQ(f.dataLength, pictureBytes);
      EXPECT_EQ(f.format0, 176u);
      EXPECT_EQ(f.format1, 144u);
      pictures.emplace_back(f.frameNumber, Bytes(f.data, f.data + f.dataLength));
    }
  }
  NQ_MVR_DestroyHandle(h);
  ASSERT_EQ(pictures.size(), vops.size());
  for (size_t k = 0; k < pictures.size(); ++k) {
    EXPECT_EQ(pictures[k].first, int32_t(k));
    const uint8_t* o = pictures[k].second.data();
    const uint8_t* r = ref.data() + k * pictureBytes;
    EXPECT_GE(PlanePsnr(o, r, c), 45.0) << k;
    EXPECT_GE(PlanePsnr(o + c, r + c + c / 4, c / 4), 45.0) << k;  // Cr
    EXPECT_GE(PlanePsnr(o + c + c / 4, r + c, c / 4), 45.0) << k;  // Cb
  }
}

// A bare m4v stream through the elementary-stream parser and the adapter.
// The parser hands a VOP over once the next start code arrives, so the
// stream ends with the end of the visual object sequence.
TEST(Mpeg4VideoDecoder, BareStreamDecodesThroughTheHandle) {
  Bytes stream = ReadWholeFile(kData + "mv4_aic.m4v");
  stream.insert(stream.end(), {0, 0, 1, 0xB1});
  const Bytes ref = ReadWholeFile(kData + "mv4_aic.yuv");
  const size_t c = 176 * 144, pictureBytes = c * 3 / 2;
  const MediaHeaderBytes header =
      MakeMediaHeader(NewMediaHeader{.systemFormat = SYSTEM_ELEMENTARY, .videoFormat = VIDEO_MPEG4});
  NQ_MVR_Handle* h = nullptr;
  ASSERT_EQ(NQ_MVR_CreateHandle(header.data(), 0, 0, &h), 1);
  std::vector<Bytes> pictures;
  for (const Bytes& piece : SplitRandom(stream, 9, 500)) {
    ASSERT_EQ(NQ_MVR_InputData(h, piece.data(), uint32_t(piece.size())), 1);
    DecodedFrame f{};
    while (NQ_MVR_GetOneFrame(h, &f) == 1) {
      ASSERT_EQ(f.dataLength, pictureBytes);
      pictures.emplace_back(f.data, f.data + f.dataLength);
    }
  }
  NQ_MVR_DestroyHandle(h);
  ASSERT_EQ(pictures.size(), ref.size() / pictureBytes);
  for (size_t k = 0; k < pictures.size(); ++k) {
    const uint8_t* o = pictures[k].data();
    const uint8_t* r = ref.data() + k * pictureBytes;
    EXPECT_GE(PlanePsnr(o, r, c), 45.0) << k;
    EXPECT_GE(PlanePsnr(o + c, r + c + c / 4, c / 4), 45.0) << k;  // Cr
    EXPECT_GE(PlanePsnr(o + c + c / 4, r + c, c / 4), 45.0) << k;  // Cb
  }
}

}  // namespace
}  // namespace nqmvr::test
