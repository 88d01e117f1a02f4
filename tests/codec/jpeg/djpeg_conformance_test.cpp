// Real pictures from cjpeg and ffmpeg against libjpeg's accurate integer
// IDCT (reference.md5, made by tests/data/jpeg/make.sh), the display-height
// rule on a real picture, and the pictures outside the supported subset.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "common/cpu_level.h"
#include "djpeg_test_util.h"
#include "support/md5.h"

namespace nqmvr::test {
namespace {

struct Reference {
  std::string md5;
  std::string file;
  uint16_t width = 0, height = 0;
};

std::vector<Reference> LoadReferences() {
  std::ifstream f(std::string(NQMVR_TEST_DATA_DIR) + "/jpeg/reference.md5");
  std::vector<Reference> refs;
  Reference r;
  while (f >> r.md5 >> r.file) {
    unsigned w = 0, h = 0;
    size_t at = r.file.rfind('_');
    EXPECT_EQ(std::sscanf(r.file.c_str() + at + 1, "%ux%u", &w, &h), 2) << r.file;
    r.width = uint16_t(w);
    r.height = uint16_t(h);
    refs.push_back(r);
  }
  return refs;
}

std::string HeaderLine(uint32_t w, uint32_t h) {
  return "width = " + std::to_string(w) + " height = " + std::to_string(h) + "\n";
}

// With the portable forms and with the processor's.
TEST(DjpegConformance, MatchesLibjpegIslowBitForBit) {
  auto refs = LoadReferences();
  ASSERT_GE(refs.size(), 10u);
  for (int32_t features : {0, -1}) {
    ForceCpuFeatures(features);
    for (const auto& r : refs) {
      SCOPED_TRACE(r.file + (features == 0 ? " portable" : ""));
      size_t bytes = size_t(r.width) * r.height * 3 / 2;
      DecodeRun run = RunDjpeg(WithMargin(ReadJpegFixture(r.file)), r.width, r.height, bytes);
      EXPECT_EQ(run.result, DJPEG_OK);
      EXPECT_EQ(run.printed, HeaderLine(r.width, r.height));
      EXPECT_EQ(Md5Hex(run.output.data(), run.output.size()), r.md5);
    }
  }
  ForceCpuFeatures(-1);
}

// 720 x 576 decoded with fewer display rows: exactly the first rows of the
// full picture, in planes that start at displayWidth x displayHeight.
TEST(DjpegConformance, DisplayHeightWritesOnlyDisplayedRows) {
  const auto input = WithMargin(ReadJpegFixture("decoded/cjpeg_q30_com_720x576.jpg"));
  const uint32_t w = 720, h = 576;
  DecodeRun full = RunDjpeg(input, w, h, w * h * 3 / 2);
  ASSERT_EQ(full.result, DJPEG_OK);
  const uint8_t* fullY = full.output.data();
  const uint8_t* fullCr = fullY + w * h;
  const uint8_t* fullCb = fullCr + w * h / 4;

  for (uint32_t dh : {576u, 570u, 569u, 561u, 560u}) {
    SCOPED_TRACE(dh);
    DecodeRun run = RunDjpeg(input, w, uint16_t(dh), w * h * 3 / 2);
    ASSERT_EQ(run.result, DJPEG_OK);
    std::vector<uint8_t> expected(w * h * 3 / 2, kUntouched);
    size_t s = size_t(w) * dh;
    std::copy(fullY, fullY + s, expected.begin());
    std::copy(fullCr, fullCr + (dh / 2) * (w / 2), expected.begin() + s);
    std::copy(fullCb, fullCb + (dh / 2) * (w / 2), expected.begin() + s * 5 / 4);
    EXPECT_TRUE(run.output == expected);
  }
}

TEST(DjpegConformance, DisplayHeightOutsideLastMcuRowIsRefused) {
  const auto input = WithMargin(ReadJpegFixture("decoded/cjpeg_q30_com_720x576.jpg"));
  for (uint16_t dh : {559, 577, 0}) {
    DecodeRun run = RunDjpeg(input, 720, dh, 720 * 577 * 3 / 2);
    EXPECT_EQ(run.result, DJPEG_ERR_HEADER) << dh;
    EXPECT_EQ(run.printed, HeaderLine(720, 576) + "ERROR: invalid input display height.\n");
  }
}

TEST(DjpegConformance, OutputBufferOneByteShortIsRefused) {
  const auto input = WithMargin(ReadJpegFixture("decoded/cjpeg_q75_96x64.jpg"));
  struct Case {
    uint16_t dw, dh;
    size_t capacity;
    int32_t result;
  } cases[] = {
      {96, 64, 96 * 64 * 3 / 2 - 1, DJPEG_ERR_BUFFER},
      {112, 64, 96 * 64 * 3 / 2, DJPEG_ERR_BUFFER},  // the display size needs more
      {112, 64, 112 * 64 * 3 / 2, DJPEG_OK},
  };
  for (const auto& c : cases) {
    DecodeRun run = RunDjpeg(input, c.dw, c.dh, c.capacity);
    EXPECT_EQ(run.result, c.result) << c.capacity;
    if (c.result == DJPEG_ERR_BUFFER) {
      EXPECT_EQ(run.printed, HeaderLine(96, 64) + "\nERROR: dst buf size does not enough! ");
    }
  }
}

TEST(DjpegConformance, UnsupportedPicturesAreRefusedWithTheirMessage) {
  const std::string tail =
      "\nERROR: didn't found SOS(marker of start of scanline)!"
      "\nERROR: DJPEG_start_decompress() failed!";
  const std::string badSize = "\nERROR: does not surrported width or height or components numbers!";
  struct Case {
    const char* file;
    std::string printed;
  } cases[] = {
      {"refused/progressive.jpg", "\nERROR: JERR_SOF_UNSUPPORTED" + tail},
      {"refused/arithmetic.jpg", "\nERROR: JERR_SOF_UNSUPPORTED" + tail},
      {"refused/restart.jpg", "\nERROR: JERR_UNKNOWN_MARKER" + tail},
      {"refused/grayscale.jpg", badSize + tail},
      {"refused/height70.jpg", badSize + tail},
      {"refused/three_qtables.jpg", "\nERROR: JERR_DQT_INDEX" + tail},
  };
  for (const auto& c : cases) {
    DecodeRun run = RunDjpeg(WithMargin(ReadJpegFixture(c.file)), 96, 64, 96 * 64 * 3 / 2);
    EXPECT_EQ(run.result, DJPEG_ERR_HEADER) << c.file;
    EXPECT_EQ(run.printed, c.printed) << c.file;
  }
}

// Scan damage in a real picture: the error code, never a crash or a read
// past the input.
TEST(DjpegConformance, DamagedScansGiveTheirErrors) {
  const auto file = ReadJpegFixture("decoded/cjpeg_q95_176x144.jpg");
  size_t scan = 0;
  for (size_t i = 0; i + 1 < file.size(); ++i)
    if (file[i] == 0xFF && file[i + 1] == 0xDA) scan = i + 2 + (file[i + 2] << 8 | file[i + 3]);
  ASSERT_GT(scan, 0u);
  const size_t bytes = 176 * 144 * 3 / 2;

  // Cut at several points in the scan, with no EOI and no margin.
  for (size_t cut : {scan + 200, scan + 2000, file.size() - 40}) {
    std::vector<uint8_t> part(file.begin(), file.begin() + cut);
    EXPECT_EQ(RunDjpeg(part, 176, 144, bytes).result, DJPEG_ERR_BUFFER) << cut;
  }
  // A restart marker in the middle of the scan.
  std::vector<uint8_t> rst = file;
  rst.insert(rst.begin() + (scan + file.size()) / 2, {0xFF, 0xD0});
  DecodeRun run = RunDjpeg(WithMargin(rst), 176, 144, bytes);
  EXPECT_EQ(run.result, DJPEG_ERR_MCU);
  EXPECT_EQ(run.printed, HeaderLine(176, 144));
  // SOS inside the last 128 bytes: never found.
  std::vector<uint8_t> late(file.begin(), file.begin() + scan + 100);
  run = RunDjpeg(late, 176, 144, bytes);
  EXPECT_EQ(run.result, DJPEG_ERR_HEADER);
  EXPECT_EQ(run.printed,
            "\nERROR: didn't found SOS(marker of start of scanline)!"
            "\nERROR: DJPEG_start_decompress() failed!");
}

}  // namespace
}  // namespace nqmvr::test
