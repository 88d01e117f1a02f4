// Streams made by ffmpeg's mpeg4 encoder, decoded VOP by VOP through the
// group call and compared with ffmpeg's own decoding (tests/data/mpeg4/
// make.sh): every picture within 45 dB PSNR in each plane. The inverse
// DCTs differ, so equality is not expected; a wrong level or vector costs
// far more than that.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "codec/mpeg4/mpeg4dec.h"
#include "common/aligned_buffer.h"
#include "common/frame_records.h"
#include "support/mpeg4_es.h"

namespace nqmvr {
namespace {

using test::Bytes;

struct Decoded {
  std::vector<Bytes> pictures;
  std::vector<int32_t> results;
};

Decoded DecodeStream(const Bytes& stream, uint32_t width, uint32_t height) {
  Decoded d;
  Mpeg4Param p = {};
  p.alignedWidth = (width + 15) & ~15u;
  p.alignedHeight = (height + 15) & ~15u;
  p.width = width;
  p.height = height;
  EXPECT_EQ(MPEG4_GetMemSize(&p), MPEG4_OK);
  AlignedBuffer mem;
  EXPECT_TRUE(mem.reset(p.memSize));
  p.memory = mem.data();
  Mpeg4Context* ctx = nullptr;
  EXPECT_EQ(MPEG4_Create(&p, &ctx), MPEG4_OK);
  const size_t pictureBytes = size_t(width) * height * 3 / 2;
  for (const Bytes& vop : test::SplitMpeg4Vops(stream)) {
    Bytes rec = test::Mpeg4Record(vop);
    Bytes out(pictureBytes);
    const int32_t mode = test::Mpeg4VopType(vop) == 0 ? GROUP_MODE_KEY : GROUP_MODE_ANCHOR;
    d.results.push_back(MPEG4_DecodeGroupToBuffer(ctx, rec.data(), int32_t(rec.size()), mode, out.data()));
    d.pictures.push_back(std::move(out));
  }
  return d;
}

// Compares with a yuv420p reference (planes Y, U = Cb, V = Cr); the decoder
// writes Y, Cr, Cb.
void ExpectClose(const Decoded& d, const Bytes& ref, uint32_t width, uint32_t height,
                 const std::string& label) {
  const size_t c = size_t(width) * height, pictureBytes = c * 3 / 2;
  ASSERT_EQ(ref.size() % pictureBytes, 0u) << label;
  ASSERT_EQ(d.pictures.size(), ref.size() / pictureBytes) << label;
  for (size_t i = 0; i < d.pictures.size(); ++i) {
    EXPECT_EQ(d.results[i], 1) << label << " picture " << i;
    const uint8_t* o = d.pictures[i].data();
    const uint8_t* r = ref.data() + i * pictureBytes;
    const double y = test::PlanePsnr(o, r, c);
    const double cb = test::PlanePsnr(o + c + c / 4, r + c, c / 4);
    const double cr = test::PlanePsnr(o + c, r + c + c / 4, c / 4);
    EXPECT_GE(std::min({y, cb, cr}), 45.0)
        << label << " picture " << i << ": Y " << y << " Cb " << cb << " Cr " << cr;
  }
}

// Every stream of a fixture folder's cases.txt ("name width height").
void CheckFolder(const std::string& dir) {
  std::ifstream list(dir + "/cases.txt");
  ASSERT_TRUE(list) << dir;
  std::string name;
  uint32_t width, height;
  int count = 0;
  while (list >> name >> width >> height) {
    Bytes stream = test::ReadFileBytes(dir + "/" + name + ".m4v");
    Bytes ref = test::ReadFileBytes(dir + "/" + name + ".yuv");
    ASSERT_FALSE(stream.empty()) << name;
    ASSERT_FALSE(ref.empty()) << name;
    ExpectClose(DecodeStream(stream, width, height), ref, width, height, name);
    ++count;
  }
  EXPECT_GT(count, 0);
}

// Plain, four vectors with AC prediction, MPEG quantisation, video packets
// with DQUANT.
TEST(Mpeg4Conformance, CommittedStreamsMatchReferenceDecoding) {
  CheckFolder(std::string(NQMVR_TEST_DATA_DIR) + "/mpeg4");
}

// Longer GOPs, custom matrices, f_code 2 and 3, a cropped size and 720p,
// made at test time with ffmpeg.
TEST(Mpeg4Conformance, MoreStreamsMadeAtTestTime) {
  if (!std::getenv("NQMVR_SLOW_TESTS")) GTEST_SKIP() << "set NQMVR_SLOW_TESTS=1 to run";
  if (std::system("ffmpeg -version > /dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg not installed";
  const std::string dir = std::string(NQMVR_BINARY_DIR) + "/mpeg4_more_streams";
  const std::string cmd = std::string(NQMVR_TEST_DATA_DIR) + "/mpeg4/make.sh --large " + dir;
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  CheckFolder(dir);
}

}  // namespace
}  // namespace nqmvr
