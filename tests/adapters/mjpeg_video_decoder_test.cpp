// The motion-JPEG adapter over real pictures: key latch, record checks,
// display size, size changes and the retry after a failed creation.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "adapters/mjpeg_video_decoder.h"
#include "api/components.h"
#include "support/diagnostics_capture.h"
#include "support/md5.h"

namespace nqmvr {
namespace {

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  EXPECT_TRUE(f.good()) << path;
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

std::string ReferenceMd5(const std::string& file) {
  std::istringstream refs(
      [] {
        auto b = ReadFile(std::string(NQMVR_TEST_DATA_DIR) + "/jpeg/reference.md5");
        return std::string(b.begin(), b.end());
      }());
  std::string md5, name;
  while (refs >> md5 >> name)
    if (name == file) return md5;
  ADD_FAILURE() << file;
  return "";
}

// One block: the frame header, then the JPEG picture.
std::vector<uint8_t> Group(const std::string& file) {
  auto jpeg = ReadFile(std::string(NQMVR_TEST_DATA_DIR) + "/jpeg/" + file);
  std::vector<uint8_t> g(FrameHeader::kSize + jpeg.size());
  MakeBuiltFrameHeader(FRAME_TYPE_I, 0, uint32_t(jpeg.size())).Write(g.data());
  std::copy(jpeg.begin(), jpeg.end(), g.begin() + FrameHeader::kSize);
  return g;
}

VideoFrameInfo Info(uint32_t w, uint32_t h, uint32_t mode = GROUP_MODE_KEY, uint32_t n = 0) {
  VideoFrameInfo i;
  i.groupMode = mode;
  i.frameNumber = n;
  i.timeStampMs = 40 * n;
  i.blockCount = 1;
  i.width = w;
  i.height = h;
  i.frameIntervalMs = 40;
  i.year = 2026;
  i.month = 12;
  i.day = 27;
  i.hour = 15;
  i.minute = 4;
  i.second = 5;
  i.millisecond = 678;
  return i;
}

class MjpegAdapter : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(MakeMjpegVideoDecoder(dec_), NQ_OK); }

  DecodeResult Decode(const std::vector<uint8_t>& g, const VideoFrameInfo& info) {
    test::DiagnosticsCapture quiet;  // the decoder's own lines
    DecodeResult r = dec_->Decode(g.data(), uint32_t(g.size()), &info);
    return r;
  }
  // Takes the one pending picture and answers its MD5.
  std::string Take(DecodedFrame* f) {
    uint32_t pending = 99;
    EXPECT_EQ(dec_->GetFrame(f, &pending), NQ_OK);
    EXPECT_EQ(pending, 0u);
    EXPECT_EQ(dec_->GetFrame(f, &pending), NQ_ERR_BAD_ARGUMENT);  // nothing left
    return test::Md5Hex(f->data, f->dataLength);
  }

  std::unique_ptr<VideoDecoder> dec_;
  const std::vector<uint8_t> small_ = Group("decoded/cjpeg_q60_176x144.jpg");
  const std::vector<uint8_t> tiny_ = Group("decoded/cjpeg_q75_96x64.jpg");
};

TEST_F(MjpegAdapter, KeyGroupsDecodeToTheReferencePicture) {
  for (uint32_t n = 0; n < 3; ++n) {
    ASSERT_EQ(Decode(small_, Info(176, 144, GROUP_MODE_KEY, n)), NQ_OK);
    DecodedFrame f{};
    EXPECT_EQ(Take(&f), ReferenceMd5("decoded/cjpeg_q60_176x144.jpg"));
    EXPECT_EQ(f.kind, uint32_t(NQ_MVR_FRAME_VIDEO));
    EXPECT_EQ(f.format0, 176u);
    EXPECT_EQ(f.format1, 144u);
    EXPECT_EQ(f.format2, 25u);
    EXPECT_EQ(f.dataLength, 176u * 144 * 3 / 2);
    EXPECT_EQ(f.frameNumber, int32_t(n));
    EXPECT_EQ(f.timeStampMs, 40 * n);
    EXPECT_EQ(f.year, 2026);
    EXPECT_EQ(f.day, 27);
    EXPECT_EQ(f.millisecond, 678);
  }
}

TEST_F(MjpegAdapter, NothingBeforeTheFirstKeyGroup) {
  EXPECT_EQ(Decode(small_, Info(176, 144, GROUP_MODE_ANCHOR)), NQ_ERR_NOT_READY);
  DecodedFrame f{};
  uint32_t pending = 0;
  EXPECT_EQ(dec_->GetFrame(&f, &pending), NQ_ERR_BAD_ARGUMENT);
  EXPECT_EQ(Decode(small_, Info(176, 144, GROUP_MODE_KEY)), NQ_OK);
  Take(&f);
  EXPECT_EQ(Decode(small_, Info(176, 144, GROUP_MODE_ANCHOR)), NQ_OK);
  EXPECT_EQ(Take(&f), ReferenceMd5("decoded/cjpeg_q60_176x144.jpg"));
}

TEST_F(MjpegAdapter, InvalidGroupsAreRefused) {
  struct Case {
    const char* name;
    VideoFrameInfo info;
    uint32_t length;
  } cases[] = {
      {"two blocks", [] { auto i = Info(176, 144); i.blockCount = 2; return i; }(), 100},
      {"no block", [] { auto i = Info(176, 144); i.blockCount = 0; return i; }(), 100},
      {"width 95", Info(95, 144), 100},
      {"height 63", Info(176, 63), 100},
      {"shorter than a frame header", Info(176, 144), 19},
  };
  for (const auto& c : cases)
    EXPECT_EQ(dec_->Decode(small_.data(), c.length, &c.info), NQ_ERR_BAD_ARGUMENT) << c.name;
  auto info = Info(176, 144);
  EXPECT_EQ(dec_->Decode(nullptr, 100, &info), NQ_ERR_BAD_ARGUMENT);
  EXPECT_EQ(dec_->Decode(small_.data(), 100, nullptr), NQ_ERR_BAD_ARGUMENT);
  DecodedFrame f{};
  uint32_t pending = 0;
  EXPECT_EQ(dec_->GetFrame(nullptr, &pending), NQ_ERR_BAD_ARGUMENT);
  EXPECT_EQ(dec_->GetFrame(&f, nullptr), NQ_ERR_BAD_ARGUMENT);
}

TEST_F(MjpegAdapter, FailedKeyGroupClosesTheLatch) {
  std::vector<uint8_t> broken(small_.begin(), small_.begin() + 400);  // headers only
  EXPECT_EQ(Decode(broken, Info(176, 144, GROUP_MODE_KEY)), NQ_ERR_NEED_MORE_DATA);
  EXPECT_EQ(Decode(small_, Info(176, 144, GROUP_MODE_ANCHOR)), NQ_ERR_NOT_READY);
  // A failed anchor group leaves the latch open.
  EXPECT_EQ(Decode(small_, Info(176, 144, GROUP_MODE_KEY)), NQ_OK);
  DecodedFrame f{};
  Take(&f);
  EXPECT_EQ(Decode(broken, Info(176, 144, GROUP_MODE_ANCHOR)), NQ_ERR_NEED_MORE_DATA);
  EXPECT_EQ(Decode(small_, Info(176, 144, GROUP_MODE_ANCHOR)), NQ_OK);
}

// 720 x 576 coded, 720 x 570 in the group: pictures of the group's size,
// the first 570 rows of the full picture.
TEST_F(MjpegAdapter, DisplaySizeBelowTheCodedSize) {
  auto g = Group("decoded/cjpeg_q30_com_720x576.jpg");
  ASSERT_EQ(Decode(g, Info(720, 576)), NQ_OK);
  DecodedFrame f{};
  Take(&f);
  std::vector<uint8_t> full(f.data, f.data + f.dataLength);

  ASSERT_EQ(Decode(g, Info(720, 570)), NQ_OK);
  Take(&f);
  ASSERT_EQ(f.format1, 570u);
  ASSERT_EQ(f.dataLength, 720u * 570 * 3 / 2);
  const size_t s = 720 * 570, c = 360 * 285;
  EXPECT_TRUE(std::equal(f.data, f.data + s, full.begin()));
  EXPECT_TRUE(std::equal(f.data + s, f.data + s + c, full.begin() + 720 * 576));
  EXPECT_TRUE(std::equal(f.data + s + c, f.data + s + 2 * c, full.begin() + 720 * 576 * 5 / 4));
}

TEST_F(MjpegAdapter, SizeChangesCreateTheDecoderAgain) {
  const char* files[] = {"decoded/cjpeg_q75_96x64.jpg", "decoded/cjpeg_q60_176x144.jpg",
                         "decoded/cjpeg_q75_96x64.jpg"};
  const uint32_t sizes[][2] = {{96, 64}, {176, 144}, {96, 64}};
  for (int k = 0; k < 3; ++k) {
    uint32_t mode = k == 0 ? GROUP_MODE_KEY : GROUP_MODE_ANCHOR;
    ASSERT_EQ(Decode(Group(files[k]), Info(sizes[k][0], sizes[k][1], mode)), NQ_OK);
    DecodedFrame f{};
    EXPECT_EQ(Take(&f), ReferenceMd5(files[k])) << k;
  }
}

// A size whose buffers cannot be had fails every time it comes, and the
// adapter goes on with the next size it can serve.
TEST_F(MjpegAdapter, FailedCreationIsRetried) {
  for (int k = 0; k < 2; ++k)
    EXPECT_EQ(Decode(tiny_, Info(40000, 40000)), NQ_ERR_NO_MEMORY) << k;
  EXPECT_EQ(Decode(tiny_, Info(96, 64)), NQ_OK);
  DecodedFrame f{};
  EXPECT_EQ(Take(&f), ReferenceMd5("decoded/cjpeg_q75_96x64.jpg"));
  EXPECT_EQ(Decode(tiny_, Info(40000, 40000)), NQ_ERR_NO_MEMORY);
  uint32_t pending = 0;
  EXPECT_EQ(dec_->GetFrame(&f, &pending), NQ_ERR_BAD_ARGUMENT);  // nothing left behind
  EXPECT_EQ(Decode(tiny_, Info(96, 64, GROUP_MODE_ANCHOR)), NQ_OK);
  EXPECT_EQ(Take(&f), ReferenceMd5("decoded/cjpeg_q75_96x64.jpg"));
}

TEST_F(MjpegAdapter, ThrowBFramesUnsupportedAndClearingChangesNothing) {
  uint32_t previous = 7;
  EXPECT_EQ(dec_->SetThrowBFrameNum(1, &previous), NQ_ERR_UNSUPPORTED);
  EXPECT_EQ(dec_->SetThrowBFrameNum(1, nullptr), NQ_ERR_UNSUPPORTED);
  EXPECT_EQ(previous, 7u);
  ASSERT_EQ(Decode(tiny_, Info(96, 64)), NQ_OK);
  EXPECT_EQ(dec_->ClearBuffer(), NQ_OK);
  DecodedFrame f{};
  EXPECT_EQ(Take(&f), ReferenceMd5("decoded/cjpeg_q75_96x64.jpg"));  // still pending
  EXPECT_EQ(Decode(tiny_, Info(96, 64, GROUP_MODE_ANCHOR)), NQ_OK);  // latch still open
}

TEST_F(MjpegAdapter, ZeroFrameIntervalGivesNoRate) {
  auto info = Info(96, 64);
  info.frameIntervalMs = 0;
  ASSERT_EQ(Decode(tiny_, info), NQ_OK);
  DecodedFrame f{};
  Take(&f);
  EXPECT_EQ(f.format2, 0u);
}

}  // namespace
}  // namespace nqmvr
