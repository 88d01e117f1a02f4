// Decoder A on field-pair streams: x264's top-field and bottom-field streams
// spliced into field pictures (tests/support/avc_field_splice.h), decoded to
// exactly ffmpeg's pictures of the spliced stream. The splicer itself is
// checked apart from the decoder: re-coded back to the frame scan, every
// spliced slice carries x264's macroblock layer bit for bit.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "codec/h264/avc_decoder.h"
#include "common/aligned_buffer.h"
#include "common/frame_records.h"
#include "support/avc_field_splice.h"
#include "support/avc_test_stream.h"
#include "support/md5.h"

namespace nqmvr {
namespace {

const std::string kDir = std::string(NQMVR_TEST_DATA_DIR) + "/h264/paff";

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<std::string> ReadMd5s(const std::string& path) {
  std::vector<std::string> out;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line))
    if (!line.empty()) out.push_back(line.substr(line.find(' ') + 1));
  return out;
}

// Each frame's two fields in one record (the second at secondFieldOffset),
// one group per frame.
struct FieldGroup {
  uint32_t mode;
  std::vector<uint8_t> record;
};

std::vector<FieldGroup> FieldGroups(const test::AvcStream& s) {
  std::vector<FieldGroup> out;
  for (size_t k = 0; k + 1 < s.pictures.size(); k += 2) {
    const test::AvcPicture& top = s.pictures[k];
    const test::AvcPicture& bottom = s.pictures[k + 1];
    FieldGroup g;
    g.mode = top.type == 'I' ? GROUP_MODE_KEY : GROUP_MODE_ANCHOR;
    g.record = test::AvcFieldRecord(top, bottom);
    out.push_back(std::move(g));
  }
  return out;
}

// MD5 (Y, Cb, Cr) of the frame the stacked fields interleave into.
std::string FrameMd5(const uint8_t* picture, uint32_t w, uint32_t h) {
  test::Md5 md5;
  const size_t s = size_t(w) * h;
  const uint8_t* planes[3] = {picture, picture + s + s / 4, picture + s};
  for (int p = 0; p < 3; ++p) {
    const uint32_t pw = p ? w / 2 : w, ph = p ? h / 2 : h;
    for (uint32_t y = 0; y < ph; ++y)
      md5.Update(planes[p] + size_t((y & 1) * (ph / 2) + y / 2) * pw, pw);
  }
  return md5.HexDigest();
}

std::vector<std::string> DecodeFields(const std::vector<uint8_t>& bytes, uint32_t* w, uint32_t* h) {
  std::vector<std::string> out;
  test::AvcStream stream;
  std::string error;
  EXPECT_TRUE(test::MakeAvcStream(bytes.data(), bytes.size(), &stream, &error)) << error;
  *w = stream.width;
  *h = 2 * stream.height;  // the SPS gives field rows
  H264DecParam param{};
  param.width = *w;
  param.height = *h;
  param.interlaced = 1;
  param.deblockB = 1;
  AVC_GetMemSize(&param);
  AlignedBuffer block, pictures;
  if (!param.memSize || !block.reset(param.memSize)) return out;
  param.memory = block.data();
  AvcContext* ctx = AVC_Create(&param);
  EXPECT_NE(ctx, nullptr);
  if (!ctx) return out;
  pictures.reset(size_t(*w) * *h * 9 / 2);
  for (FieldGroup& g : FieldGroups(stream)) {
    const int n = AVC_DecodeGroupToBuffer(ctx, g.record.data(), uint32_t(g.record.size()), g.mode,
                                          pictures.data());
    out.push_back(n == 1 ? FrameMd5(pictures.data(), *w, *h) : "failed");
  }
  return out;
}

// The spliced streams of a folder: every NAME.264 beside NAME.top.264.
std::vector<std::string> SplicedNames(const std::string& dir) {
  std::vector<std::string> names;
  for (const std::string& n : test::ListAvcFixtures(dir))
    if (n.find('.') == std::string::npos) names.push_back(n);
  return names;
}

void CheckFieldPairs(const std::string& dir) {
  const std::vector<std::string> names = SplicedNames(dir);
  ASSERT_FALSE(names.empty()) << dir;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::vector<uint8_t> bytes = ReadFile(dir + "/" + name + ".264");
    ASSERT_FALSE(bytes.empty());
    uint32_t w = 0, h = 0;
    EXPECT_EQ(DecodeFields(bytes, &w, &h), ReadMd5s(dir + "/" + name + ".md5"));
  }
}

TEST(AvcPaff, FieldPairsBitExact) { CheckFieldPairs(kDir); }

// The splice itself: splicing the two x264 streams again gives the stored
// stream, and every spliced slice re-coded to the frame scan is x264's
// slice data (the bottom stream's leading I picture dropped).
TEST(AvcPaff, SplicedSlicesCarryTheEncodersMacroblockLayer) {
  for (const std::string& name : SplicedNames(kDir)) {
    SCOPED_TRACE(name);
    const std::vector<uint8_t> top = ReadFile(kDir + "/" + name + ".top.264");
    const std::vector<uint8_t> bottom = ReadFile(kDir + "/" + name + ".bottom.264");
    std::vector<uint8_t> spliced;
    std::string error;
    ASSERT_TRUE(test::SpliceAvcFields(top, bottom, &spliced, &error)) << error;
    EXPECT_EQ(spliced, ReadFile(kDir + "/" + name + ".264"));
    std::vector<std::vector<uint8_t>> fields, topSlices, bottomSlices;
    ASSERT_TRUE(test::AvcSliceDataInFrameScan(spliced, &fields, &error)) << error;
    ASSERT_TRUE(test::AvcSliceDataInFrameScan(top, &topSlices, &error)) << error;
    ASSERT_TRUE(test::AvcSliceDataInFrameScan(bottom, &bottomSlices, &error)) << error;
    ASSERT_EQ(fields.size(), 2 * topSlices.size());
    ASSERT_EQ(bottomSlices.size(), topSlices.size() + 1);
    for (size_t k = 0; k < topSlices.size(); ++k) {
      EXPECT_EQ(fields[2 * k], topSlices[k]) << "top field " << k;
      EXPECT_EQ(fields[2 * k + 1], bottomSlices[k + 1]) << "bottom field " << k;
    }
    // The field scan really moved coefficients: the spliced slices differ
    // from x264's.
    EXPECT_NE(spliced.size(), top.size() + bottom.size());
  }
}

TEST(AvcPaff, SlowLargeFieldPairsBitExact) {
  if (!std::getenv("NQMVR_SLOW_TESTS")) GTEST_SKIP() << "set NQMVR_SLOW_TESTS=1 to run";
  if (std::system("x264 --version > /dev/null 2>&1 && ffmpeg -version > /dev/null 2>&1") != 0)
    GTEST_SKIP() << "x264 or ffmpeg not installed";
  const std::string out = std::string(NQMVR_BINARY_DIR) + "/h264_large_fixtures";
  const std::string cmd = "AVC_FIELD_SPLICE=" + std::string(NQMVR_BINARY_DIR) +
                          "/tools/avc-field-splice sh " + std::string(NQMVR_TEST_DATA_DIR) +
                          "/h264/make.sh --large " + out;
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  CheckFieldPairs(out + "/paff");
}

}  // namespace
}  // namespace nqmvr
