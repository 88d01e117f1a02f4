// The MPEG-4 conformance check shared by the close-mode and exact-mode
// tests (header only: it reports through gtest).
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>
#include <vector>
#include <string>

#include "support/mpeg4_es.h"

namespace nqmvr::test {

// The decoder's deinterlaced output of a frame's luma (in place): rows 0, 1
// and the last two are kept; every other odd row becomes the mean of the
// even rows around it plus 5/16 of the odd field's second difference there.
inline void DeinterlaceLuma(uint8_t* y, uint32_t width, uint32_t height) {
  if (height < 6) return;
  const std::vector<uint8_t> in(y, y + size_t(width) * height);
  const auto at = [&](uint32_t row, uint32_t x) { return int32_t(in[size_t(row) * width + x]); };
  for (uint32_t row = 3; row + 2 < height; row += 2)
    for (uint32_t x = 0; x < width; ++x) {
      const int32_t v = ((2 * at(row, x) - at(row - 2, x) - at(row + 2, x)) * 5 +
                         (at(row - 1, x) + at(row + 1, x)) * 8) >> 4;
      y[size_t(row) * width + x] = uint8_t(std::clamp(v, 0, 255));
    }
}

// The streams of a fixture folder's cases.txt ("name width height", files
// name.m4v and name.yuv, the reference in yuv420p: Y, Cb, Cr), decoded and
// compared picture by picture: at least `minPsnr` dB in every plane, or
// byte equality when `exact` (luma only, chroma 45 dB, for the streams named
// in the folder's exact_luma_only.txt).
inline void CheckMpeg4Folder(const std::string& dir, double minPsnr, bool exact,
                             void (*afterCreate)(Mpeg4Context*) = nullptr) {
  std::ifstream list(dir + "/cases.txt");
  ASSERT_TRUE(list) << dir;
  // Streams whose chroma is expected to differ (exact_luma_only.txt, one
  // name per line with its reason after it): in exact mode their luma must
  // still be equal.
  std::set<std::string> lumaOnly;
  std::ifstream known(dir + "/exact_luma_only.txt");
  for (std::string line; std::getline(known, line);)
    if (!line.empty()) lumaOnly.insert(line.substr(0, line.find(' ')));
  // Interlaced streams (deinterlaced_luma.txt, one name per line): the
  // decoder's luma is deinterlaced, so the reference's is rebuilt alike.
  std::set<std::string> deinterlaced;
  std::ifstream fieldList(dir + "/deinterlaced_luma.txt");
  for (std::string line; std::getline(fieldList, line);)
    if (!line.empty()) deinterlaced.insert(line.substr(0, line.find(' ')));
  std::string name;
  uint32_t width, height;
  int count = 0;
  while (list >> name >> width >> height) {
    const Bytes stream = ReadFileBytes(dir + "/" + name + ".m4v");
    Bytes ref = ReadFileBytes(dir + "/" + name + ".yuv");
    ASSERT_FALSE(stream.empty()) << name;
    const size_t c = size_t(width) * height, pictureBytes = c * 3 / 2;
    ASSERT_EQ(ref.size() % pictureBytes, 0u) << name;
    if (deinterlaced.count(name))
      for (size_t at = 0; at < ref.size(); at += pictureBytes) DeinterlaceLuma(ref.data() + at, width, height);
    const Mpeg4Decoded d = DecodeMpeg4Stream(stream, width, height, afterCreate);
    ASSERT_EQ(d.pictures.size(), ref.size() / pictureBytes) << name;
    for (size_t i = 0; i < d.pictures.size(); ++i) {
      EXPECT_EQ(d.results[i], 1) << name << " picture " << i;
      const uint8_t* o = d.pictures[i].data();
      const uint8_t* r = ref.data() + i * pictureBytes;
      if (exact && lumaOnly.count(name)) {
        // A known chroma difference: luma equal, chroma close.
        EXPECT_TRUE(std::equal(o, o + c, r)) << name << " picture " << i;
        EXPECT_GE(std::min(PlanePsnr(o + c + c / 4, r + c, c / 4), PlanePsnr(o + c, r + c + c / 4, c / 4)),
                  45.0)
            << name << " picture " << i;
        continue;
      }
      if (exact) {
        EXPECT_TRUE(std::equal(o, o + c, r) && std::equal(o + c, o + c + c / 4, r + c + c / 4) &&
                    std::equal(o + c + c / 4, o + pictureBytes, r + c))
            << name << " picture " << i;
        continue;
      }
      const double y = PlanePsnr(o, r, c);
      const double cb = PlanePsnr(o + c + c / 4, r + c, c / 4);
      const double cr = PlanePsnr(o + c, r + c + c / 4, c / 4);
      EXPECT_GE(std::min({y, cb, cr}), minPsnr)
          << name << " picture " << i << ": Y " << y << " Cb " << cb << " Cr " << cr;
    }
    ++count;
  }
  EXPECT_GT(count, 0) << dir;
}

// Makes the slow set with make.sh into the build tree's folder `name` (one
// per test program, as slow tests may run at once); false (with the reason
// in `why`) when it cannot run here.
// `script` names the maker below the test data folder.
inline bool MakeLargeMpeg4Set(const std::string& name, std::string* dir, std::string* why,
                              const char* script = "mpeg4/make.sh") {
  if (!std::getenv("NQMVR_SLOW_TESTS")) return *why = "set NQMVR_SLOW_TESTS=1 to run", false;
  if (std::system("ffmpeg -version > /dev/null 2>&1") != 0) return *why = "ffmpeg not installed", false;
  *dir = std::string(NQMVR_BINARY_DIR) + "/" + name;
  const std::string cmd = std::string(NQMVR_TEST_DATA_DIR) + "/" + script + " --large " + *dir;
  if (std::system(cmd.c_str()) != 0) return *why = "make.sh failed: " + cmd, false;
  return true;
}

}  // namespace nqmvr::test
