// Decoder A against the reference decoder: x264 streams in the decoder's
// subset, cut into groups, decode to exactly ffmpeg's pictures (per-picture
// MD5s over Y, Cb, Cr).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "codec/h264/avc_decoder.h"
#include "common/aligned_buffer.h"
#include "support/avc_test_stream.h"
#include "support/md5.h"

namespace nqmvr {
namespace {

const std::string kDir = std::string(NQMVR_TEST_DATA_DIR) + "/h264";

struct Decoder {
  H264DecParam param{};
  AlignedBuffer block;
  AlignedBuffer pictures;
  AvcContext* ctx = nullptr;
  size_t pictureSize = 0;

  Decoder(uint32_t w, uint32_t h) {
    param.width = w;
    param.height = h;
    param.deblockB = 1;
    AVC_GetMemSize(&param);
    if (!param.memSize || !block.reset(param.memSize)) return;
    param.memory = block.data();
    ctx = AVC_Create(&param);
    pictureSize = size_t(w) * h * 3 / 2;
    pictures.reset(3 * pictureSize);
  }
  std::string Md5Of(int k) const {
    const size_t s = pictureSize * 2 / 3;
    const uint8_t* y = pictures.data() + k * pictureSize;
    test::Md5 md5;
    md5.Update(y, s);
    md5.Update(y + s + s / 4, s / 4);  // Cb
    md5.Update(y + s, s / 4);          // Cr
    return md5.HexDigest();
  }
};

// Anchors only (no B pictures decoded): the MD5s of the I and P pictures in
// display order, which is their decoding order.
std::vector<std::string> DecodeAnchors(test::AvcStream& stream) {
  std::vector<std::string> out;
  Decoder dec(stream.width, stream.height);
  EXPECT_NE(dec.ctx, nullptr);
  if (!dec.ctx) return out;
  EXPECT_EQ(AVC_SetBDecodeNum(dec.ctx, 0), 1);
  for (test::AvcGroup& g : stream.groups) {
    const int n = AVC_DecodeGroupToBuffer(dec.ctx, g.records.data(), uint32_t(g.records.size()),
                                          g.groupMode, dec.pictures.data());
    EXPECT_EQ(n, 1);
    out.push_back(n == 1 ? dec.Md5Of(0) : "failed");
  }
  return out;
}

// Every picture: each group gives its B pictures and then its anchor, which
// is display order. The decoder removes emulation prevention in place, so
// it gets a copy of the stream.
std::vector<std::string> DecodeAll(test::AvcStream stream) {
  std::vector<std::string> out;
  Decoder dec(stream.width, stream.height);
  EXPECT_NE(dec.ctx, nullptr);
  if (!dec.ctx) return out;
  for (test::AvcGroup& g : stream.groups) {
    const int n = AVC_DecodeGroupToBuffer(dec.ctx, g.records.data(), uint32_t(g.records.size()),
                                          g.groupMode, dec.pictures.data());
    EXPECT_GT(n, 0);
    for (int k = 0; k < n; ++k) out.push_back(dec.Md5Of(k));
    if (n <= 0) out.push_back("failed");
  }
  return out;
}

std::vector<std::string> ReferenceAll(const std::vector<test::AvcReference>& ref) {
  std::vector<std::string> out;
  for (const auto& r : ref) out.push_back(r.md5);
  return out;
}

std::vector<std::string> ReferenceAnchors(const std::vector<test::AvcReference>& ref) {
  std::vector<std::string> out;
  for (const auto& r : ref)
    if (r.type != 'B') out.push_back(r.md5);
  return out;
}

void CheckFixtures(const std::string& dir) {
  const std::vector<std::string> names = test::ListAvcFixtures(dir);
  ASSERT_FALSE(names.empty()) << dir;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    test::AvcStream stream;
    std::vector<test::AvcReference> reference;
    std::string error;
    ASSERT_TRUE(test::LoadAvcFixture(dir, name, &stream, &reference, &error)) << error;
    EXPECT_EQ(DecodeAll(stream), ReferenceAll(reference));
    EXPECT_EQ(DecodeAnchors(stream), ReferenceAnchors(reference));
  }
}

TEST(AvcConformance, PicturesBitExact) { CheckFixtures(kDir); }

TEST(AvcConformance, SlowLargePicturesBitExact) {
  if (!std::getenv("NQMVR_SLOW_TESTS")) GTEST_SKIP() << "set NQMVR_SLOW_TESTS=1 to run";
  if (std::system("x264 --version > /dev/null 2>&1 && ffmpeg -version > /dev/null 2>&1") != 0)
    GTEST_SKIP() << "x264 or ffmpeg not installed";
  const std::string out = std::string(NQMVR_BINARY_DIR) + "/h264_large_fixtures";
  const std::string cmd = "sh " + kDir + "/make.sh --large " + out;
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  CheckFixtures(out);
}

}  // namespace
}  // namespace nqmvr
