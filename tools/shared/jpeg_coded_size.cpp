/*
 * Steps from marker to marker by segment length until a frame header gives the picture's height
 * and width.
 */
#include "shared/jpeg_coded_size.h"

#include "common/bytes.h"

namespace nqmvr::tools {

bool FindJpegCodedSize(const uint8_t* d, size_t size, uint32_t* width, uint32_t* height) {
  size_t pos = 2;
  while (pos + 4 <= size) {
    if (d[pos] != 0xFF) return false;
    uint8_t code = d[pos + 1];
    // Fill bytes of 0xFF may precede a marker code.
    if (code == 0xFF) {
      ++pos;
      continue;
    }
    size_t length = load_be16(d + pos + 2);
    if (code == 0xC0 || code == 0xC1) {
      if (pos + 9 > size) return false;
      *height = load_be16(d + pos + 5);
      *width = load_be16(d + pos + 7);
      return true;
    }
    if (code == 0xDA || length < 2) return false;
    // The length counts its own two bytes but not the marker, so 16 moves pos by 18.
    pos += 2 + length;
  }
  return false;
}

}  // namespace nqmvr::tools
