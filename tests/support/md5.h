// The tools' MD5, under the tests' names.
#pragma once
#include <cstdint>
#include <string>

#include "shared/md5.h"

namespace nqmvr::test {
using tools::Md5;
using tools::Md5Hex;

// The digest of a w x h picture laid out Y, Cr, Cb (the library's output)
// taken over Y, Cb, Cr (the order of ffmpeg's yuv420p frame checksums).
inline std::string PictureMd5(const uint8_t* picture, uint32_t width, uint32_t height) {
  const size_t s = size_t(width) * height;
  Md5 md5;
  md5.Update(picture, s);                  // Y
  md5.Update(picture + s + s / 4, s / 4);  // Cb
  md5.Update(picture + s, s / 4);          // Cr
  return md5.HexDigest();
}
}  // namespace nqmvr::test
