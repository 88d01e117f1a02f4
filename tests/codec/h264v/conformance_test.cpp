// Decoder B against the reference decoder: the committed x264 fixtures,
// converted to syntax "90" groups, decode to exactly ffmpeg's pictures of
// the original streams (per-frame MD5s), in every group shape. A slow test
// does the same for larger pictures made at test time.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "h264v_test_support.h"
#include "support/h264_variant_converter.h"

namespace nqmvr::h264v {
namespace {

const std::string kDir = std::string(NQMVR_TEST_DATA_DIR) + "/h264v";

// Decodes every group; answers the MD5 of each picture in display order
// (and, with `lumas`, each picture's luma plane).
std::vector<std::string> DecodeStream(test::VariantStream& stream,
                                      std::vector<std::vector<uint8_t>>* lumas = nullptr) {
  std::vector<std::string> md5s;
  test::TestDecoder dec(stream.width, stream.height);
  EXPECT_NE(dec.ctx, nullptr);
  if (!dec.ctx) return md5s;
  test::TestPictures out(stream.width, stream.height);
  test::MessageCapture messages;
  for (test::VariantGroup& g : stream.groups) {
    int n = H264Dec_DecodeGroup(dec.ctx, g.records.data(), uint32_t(g.records.size()), g.groupMode,
                                out.pictures);
    EXPECT_EQ(n, int(g.bFrames + 1)) << messages.Text();
    for (int k = 0; k < n; ++k) {
      md5s.push_back(out.Md5Of(k));
      if (lumas) lumas->emplace_back(out.pictures[k].y, out.pictures[k].y + out.lumaSize);
    }
  }
  EXPECT_EQ(messages.Text(), "");
  return md5s;
}

void CheckFixtures(const std::string& dir) {
  const std::vector<std::string> names = test::ListVariantFixtures(dir);
  ASSERT_FALSE(names.empty()) << dir;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    test::VariantStream stream;
    std::vector<std::string> reference;
    std::string error;
    ASSERT_TRUE(test::LoadVariantFixture(dir, name, &stream, &reference, &error)) << error;
    EXPECT_EQ(DecodeStream(stream), reference);
  }
}

TEST(H264vConformance, FixturesDecodeBitExact) { CheckFixtures(kDir); }

TEST(H264vConformance, SlowLargePicturesDecodeBitExact) {
  if (!std::getenv("NQMVR_SLOW_TESTS")) GTEST_SKIP() << "set NQMVR_SLOW_TESTS=1 to run";
  if (std::system("x264 --version > /dev/null 2>&1 && ffmpeg -version > /dev/null 2>&1") != 0)
    GTEST_SKIP() << "x264 or ffmpeg not installed";
  const std::string out = std::string(NQMVR_BINARY_DIR) + "/h264v_large_fixtures";
  const std::string cmd = "sh " + kDir + "/make.sh --large " + out + " " + NQMVR_BINARY_DIR;
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  CheckFixtures(out);
}

// The other luma filters and loop-filter modes on x264 streams: x264 can't
// make them, so ffmpeg's pictures are no exact oracle, but I pictures (no
// prediction, always deblocked in mode 2) must stay exact and the others
// must stay close to the six-tap, mode-2 pictures.
TEST(H264vConformance, OtherFiltersAndLoopFilterModes) {
  struct Case {
    uint32_t flags;
    int8_t lfIdc;
    double maxMeanDifference;  // against ffmpeg's luma, per sample
  };
  std::vector<uint8_t> bytes;
  {
    std::ifstream in(kDir + "/qcif_b2_qp20.264", std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  ASSERT_FALSE(bytes.empty());
  test::VariantStream reference;
  std::string error;
  ASSERT_TRUE(test::ConvertToVariant(bytes.data(), bytes.size(), &reference, &error)) << error;
  std::vector<std::vector<uint8_t>> exact;
  DecodeStream(reference, &exact);
  // Bilinear prediction leaves blocks with odd vectors as they were: far off.
  for (const Case& c : {Case{0x16, 2, 0.5}, Case{0x15, 0, 0.5}, Case{0x15, 1, 0.5},
                        Case{0x14, 2, 64.0}}) {
    SCOPED_TRACE(c.flags);
    SCOPED_TRACE(int(c.lfIdc));
    test::VariantStream stream;
    test::VariantOptions options;
    options.encoderFlags = c.flags;
    options.lfIdc = c.lfIdc;
    ASSERT_TRUE(test::ConvertToVariant(bytes.data(), bytes.size(), &stream, &error, options));
    std::vector<std::vector<uint8_t>> lumas;
    DecodeStream(stream, &lumas);
    ASSERT_EQ(lumas.size(), exact.size());
    bool differs = false;
    for (size_t f = 0; f < lumas.size(); ++f) {
      double sum = 0;
      for (size_t i = 0; i < lumas[f].size(); ++i) sum += std::abs(lumas[f][i] - exact[f][i]);
      if (f == 0) {
        EXPECT_EQ(sum, 0.0);  // the I picture
      }
      EXPECT_LE(sum / double(lumas[f].size()), c.maxMeanDifference) << f;
      differs = differs || sum > 0;
    }
    EXPECT_TRUE(differs);
  }
}

// More shapes made at test time: low and high QP (x264 turns to PCM and
// switches the loop filter off at low QPs), a size that is cropped,
// 1920x1080, fast motion.
TEST(H264vConformance, SlowMoreStreamsMadeAtTestTime) {
  if (!std::getenv("NQMVR_SLOW_TESTS")) GTEST_SKIP() << "set NQMVR_SLOW_TESTS=1 to run";
  if (std::system("x264 --version > /dev/null 2>&1 && ffmpeg -version > /dev/null 2>&1") != 0)
    GTEST_SKIP() << "x264 or ffmpeg not installed";
  struct Case {
    const char* name;
    const char* source;
    const char* size;
    int frames, bframes, qp;
  };
  const Case cases[] = {
      {"qp19", "testsrc2", "352x288", 7, 1, 19},
      {"qp51", "mandelbrot", "352x288", 13, 2, 51},
      {"crop200x150", "testsrc2", "200x150", 13, 2, 26},
      {"hd1080", "mandelbrot", "1920x1080", 4, 2, 30},
      {"motion", "testsrc2=size=352x288:rate=25,scroll=h=0.06:v=0.04,null", "352x288", 25, 2, 24},
  };
  const std::string dir = std::string(NQMVR_BINARY_DIR) + "/h264v_more_streams";
  ASSERT_EQ(std::system(("mkdir -p " + dir + " && rm -f " + dir + "/*").c_str()), 0);
  const std::string subset =
      "--quiet --profile main --no-cabac --ref 1 --partitions i4x4 --no-8x8dct --b-adapt 0 "
      "--b-pyramid none --direct temporal --weightp 0 --no-weightb --aq-mode 0 --no-mbtree "
      "--no-psy --chroma-qp-offset 0 --deblock 0:0 --keyint 12 --min-keyint 12 --no-scenecut "
      "--threads 1 --stitchable";
  for (const Case& c : cases) {
    const std::string base = dir + "/" + c.name;
    std::string source = c.source;
    if (source.find('=') == std::string::npos) source += std::string("=size=") + c.size + ":rate=25";
    const std::string cmd =
        "ffmpeg -v error -f lavfi -i '" + source + "' -frames:v " + std::to_string(c.frames) +
        " -pix_fmt yuv420p -f rawvideo -y " + base + ".yuv && x264 " + subset + " --bframes " +
        std::to_string(c.bframes) + " --qp " + std::to_string(c.qp) + " --input-res " + c.size +
        " -o " + base + ".264 " + base + ".yuv 2> /dev/null && rm " + base +
        ".yuv && ffmpeg -v error -threads 1 -i " + base +
        ".264 -f framemd5 -pix_fmt yuv420p - | grep -v '^#' | awk '{print $NF}' > " + base + ".md5";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  }
  CheckFixtures(dir);
}

}  // namespace
}  // namespace nqmvr::h264v
