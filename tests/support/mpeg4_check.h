// The MPEG-4 conformance check shared by the close-mode and exact-mode
// tests (header only: it reports through gtest).
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>

#include "support/mpeg4_es.h"

namespace nqmvr::test {

// The streams of a fixture folder's cases.txt ("name width height", files
// name.m4v and name.yuv, the reference in yuv420p: Y, Cb, Cr), decoded and
// compared picture by picture: at least `minPsnr` dB in every plane, or
// byte equality when `exact`.
inline void CheckMpeg4Folder(const std::string& dir, double minPsnr, bool exact,
                             void (*afterCreate)(Mpeg4Context*) = nullptr) {
  std::ifstream list(dir + "/cases.txt");
  ASSERT_TRUE(list) << dir;
  std::string name;
  uint32_t width, height;
  int count = 0;
  while (list >> name >> width >> height) {
    const Bytes stream = ReadWholeFile(dir + "/" + name + ".m4v");
    const Bytes ref = ReadWholeFile(dir + "/" + name + ".yuv");
    ASSERT_FALSE(stream.empty()) << name;
    const size_t c = size_t(width) * height, pictureBytes = c * 3 / 2;
    ASSERT_EQ(ref.size() % pictureBytes, 0u) << name;
    const Mpeg4Decoded d = DecodeMpeg4Stream(stream, width, height, afterCreate);
    ASSERT_EQ(d.pictures.size(), ref.size() / pictureBytes) << name;
    for (size_t i = 0; i < d.pictures.size(); ++i) {
      EXPECT_EQ(d.results[i], 1) << name << " picture " << i;
      const uint8_t* o = d.pictures[i].data();
      const uint8_t* r = ref.data() + i * pictureBytes;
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
inline bool MakeLargeMpeg4Set(const std::string& name, std::string* dir, std::string* why) {
  if (!std::getenv("NQMVR_SLOW_TESTS")) return *why = "set NQMVR_SLOW_TESTS=1 to run", false;
  if (std::system("ffmpeg -version > /dev/null 2>&1") != 0) return *why = "ffmpeg not installed", false;
  *dir = std::string(NQMVR_BINARY_DIR) + "/" + name;
  const std::string cmd = std::string(NQMVR_TEST_DATA_DIR) + "/mpeg4/make.sh --large " + *dir;
  if (std::system(cmd.c_str()) != 0) return *why = "make.sh failed: " + cmd, false;
  return true;
}

}  // namespace nqmvr::test
