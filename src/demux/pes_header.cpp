#include "demux/pes_header.h"

#include "common/bytes.h"

namespace nqmvr {

bool ReadPesStart(const uint8_t* p, uint32_t length, PesStart* out) {
  if (length < 9 || load_be24(p) != 1) return false;
  const uint8_t id = p[3];
  if (id >= 0xE0 && id <= 0xEF) {
    out->video = true;
  } else if (id >= 0xC0 && id <= 0xDF) {
    out->video = false;
  } else {
    return false;
  }
  out->hasPts = (p[7] & 0xC0) != 0;
  out->headerLength = 9u + p[8];
  out->pts = 0;
  if (out->hasPts) {
    // The five PTS bytes at 9..13 must belong to both the bytes given and
    // the header.
    if (length < 14 || p[8] < 5) return false;
    const uint8_t* t = p + 9;
    out->pts = (uint32_t(t[0] & 0x0E) << 28) | (uint32_t(t[1]) << 21) |
               (uint32_t(t[2] & 0xFE) << 13) | (uint32_t(t[3]) << 6) | (uint32_t(t[4]) >> 2);
  }
  return true;
}

}  // namespace nqmvr
