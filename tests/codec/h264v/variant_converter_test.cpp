// The x264-to-variant converter on the committed fixtures: the group and
// record structure decoder B expects, the standard form against the stored
// reference MD5s (when ffmpeg is installed), and refused streams.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <process.h>
// The Windows header names this function with a leading underscore; the alias lets the temporary
// file name below be built the same way on both platforms.
#define getpid _getpid
#else
#include <unistd.h>
#endif

#include "common/frame_records.h"
#include "support/ffmpeg_frame_md5.h"
#include "support/file_bytes.h"
#include "support/h264_variant_converter.h"

namespace nqmvr::test {
namespace {

const std::string kDir = std::string(NQMVR_TEST_DATA_DIR) + "/h264v";

TEST(VariantConverter, FixturesBecomeGroupsOfAnchorsAndTheirBFrames) {
  const std::vector<std::string> names = ListVariantFixtures(kDir);
  // Without a lower bound, an empty or wrong data directory would leave the loop with nothing to
  // do and the test would pass.
  ASSERT_GE(names.size(), 5u);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    VariantStream s;
    std::vector<std::string> md5s;
    std::string error;
    ASSERT_TRUE(LoadVariantFixture(kDir, name, &s, &md5s, &error)) << error;
    // rfind with position 0 is a prefix test: names starting with "qcif" must be 176 wide and all
    // others 352, so a fixture of another width needs a new case here.
    EXPECT_EQ(s.width, name.rfind("qcif", 0) == 0 ? 176u : 352u);
    EXPECT_EQ(s.pictures, md5s.size());
    size_t records = 0;
    for (size_t g = 0; g < s.groups.size(); ++g) {
      const VariantGroup& group = s.groups[g];
      // Indexed by the group's bFrames: 0, 1 or 2 B pictures after the anchor.
      const uint32_t wantMode[3] = {GROUP_MODE_ANCHOR, GROUP_MODE_ANCHOR_1B, GROUP_MODE_ANCHOR_2B};
      size_t at = 0, inGroup = 0;
      while (at < group.records.size()) {
        // Both bounds checks are ASSERTs because the header read, the payload bytes and the next
        // offset depend on them; going on after a failure would read past the records.
        ASSERT_LE(at + FrameHeader::kSize, group.records.size());
        const FrameHeader h = FrameHeader::Read(group.records.data() + at);
        const uint8_t* payload = group.records.data() + at + FrameHeader::kSize;
        ASSERT_LE(at + FrameHeader::kSize + h.payloadLength, group.records.size());
        EXPECT_EQ(h.encoderVersion, 7);
        EXPECT_EQ(h.encoderFlags, 0x15u);
        EXPECT_EQ(h.lfIdc, 2);
        if (inGroup > 0) {
          EXPECT_EQ(h.frameType, FRAME_TYPE_B);
        } else if (group.groupMode == GROUP_MODE_KEY) {
          EXPECT_EQ(h.frameType, FRAME_TYPE_I);
        } else {
          EXPECT_NE(h.frameType, FRAME_TYPE_B);
        }
        // Covers the four start code bytes, the NAL header at index 4 and at least one byte of
        // slice data, so the reads below stay in the payload.
        ASSERT_GE(h.payloadLength, 6u);
        EXPECT_EQ(payload[0] | payload[1] | payload[2], 0);
        EXPECT_EQ(payload[3], 1);
        // The low five bits are the NAL unit type: 1 is a slice of a non-IDR picture, 5 of an IDR
        // picture. A header of 0x65 gives 5; parameter sets (7 and 8) must not appear as records.
        const int nalType = payload[4] & 0x1F;
        EXPECT_TRUE(nalType == 1 || nalType == 5) << nalType;
        at += FrameHeader::kSize + h.payloadLength;
        ++inGroup;
      }
      EXPECT_EQ(inGroup, group.bFrames + 1);
      if (g == 0) {
        EXPECT_EQ(group.groupMode, GROUP_MODE_KEY);
      } else if (group.groupMode != GROUP_MODE_KEY) {
        // Later groups may be key groups again; any other must have the mode that matches its B
        // count, so one B picture requires GROUP_MODE_ANCHOR_1B.
        EXPECT_EQ(group.groupMode, wantMode[group.bFrames]);
      }
      records += inGroup;
    }
    EXPECT_EQ(records, s.pictures);
  }
}

TEST(VariantConverter, StandardFormDecodesToTheReferencePictures) {
  // A non-zero exit status means ffmpeg could not be run, which skips the test instead of failing
  // it.
  if (std::system("ffmpeg -version > /dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg not installed";
  for (const std::string& name : ListVariantFixtures(kDir)) {
    SCOPED_TRACE(name);
    VariantStream s;
    std::vector<std::string> md5s;
    std::string error;
    ASSERT_TRUE(LoadVariantFixture(kDir, name, &s, &md5s, &error)) << error;
    // One file per process: several builds may run this test at once.
    const std::string path =
        testing::TempDir() + "/" + name + "." + std::to_string(getpid()) + ".std.264";
    {
      // The inner scope closes the stream, so all bytes are written out before ffmpeg opens the
      // file. Binary mode keeps Windows from altering newline bytes.
      std::ofstream out(path, std::ios::binary);
      out.write(reinterpret_cast<const char*>(s.standardForm.data()),
                std::streamsize(s.standardForm.size()));
    }
    std::vector<std::string> got;
    // EXPECT rather than ASSERT, so that a failed decode still reaches the removal of the
    // temporary file.
    EXPECT_TRUE(FfmpegFrameMd5s(path, &got));
    EXPECT_EQ(got, md5s);
    std::remove(path.c_str());
  }
}

TEST(VariantConverter, OptionsSetTheFlagsAndLoopFilterModeOfEveryRecord) {
  const std::vector<uint8_t> data = ReadWholeFile(kDir + "/qcif_b1_qp32.264");
  VariantOptions options;
  // Both values differ from the 0x15 and 2 that the fixtures test expects, so a converter that
  // ignored the options would fail here.
  options.encoderFlags = 0x16;
  options.lfIdc = 0;
  VariantStream s;
  std::string error;
  ASSERT_TRUE(ConvertToVariant(data.data(), data.size(), &s, &error, options)) << error;
  size_t records = 0;
  for (const VariantGroup& g : s.groups)
    for (size_t at = 0; at < g.records.size(); ++records) {
      const FrameHeader h = FrameHeader::Read(g.records.data() + at);
      EXPECT_EQ(h.encoderFlags, 0x16u);
      EXPECT_EQ(h.lfIdc, 0);
      at += FrameHeader::kSize + h.payloadLength;
    }
  EXPECT_EQ(records, s.pictures);
}

TEST(VariantConverter, RefusesStreamsOutsideTheSubset) {
  const std::vector<uint8_t> good = ReadWholeFile(kDir + "/qcif_b0_qp26.264");
  ASSERT_FALSE(good.empty());
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* reason;
  };
  // The stream before the added PPS stays valid, so the refusal has to come from that PPS,
  // although it follows all the slices.
  std::vector<uint8_t> cabac = good;
  // A PPS that turns CABAC on: ue(0) ue(0) 1, stop bit.
  for (uint8_t b : {0, 0, 0, 1, 0x68, 0xF0}) cabac.push_back(b);
  // The first slice alone: no parameter sets before it.
  std::vector<uint8_t> sliceOnly;
  // Looks for a three-byte start code followed by NAL type 5. Writing the bound as i + 4 < size
  // avoids the unsigned wrap that size - 4 would give on a very short file.
  for (size_t i = 0; i + 4 < good.size(); ++i)
    if (good[i] == 0 && good[i + 1] == 0 && good[i + 2] == 1 && (good[i + 3] & 0x1F) == 5) {
      sliceOnly.assign(good.begin() + long(i), good.end());
      break;
    }
  const Case cases[] = {
      {"CABAC", cabac, "CABAC is not supported"},
      {"no parameter sets", sliceOnly, "slice before its parameter sets"},
      {"empty", {}, "no pictures"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VariantStream s;
    std::string error;
    // The empty case passes size 0 with a data pointer that may be null, and must still be refused
    // with its own reason.
    EXPECT_FALSE(ConvertToVariant(c.bytes.data(), c.bytes.size(), &s, &error));
    EXPECT_EQ(error, c.reason);
  }
}

}  // namespace
}  // namespace nqmvr::test
