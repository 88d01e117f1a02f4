// Decoder A's bit reading: Exp-Golomb codes, coded_block_pattern, the search
// for NAL units behind four-byte start codes, and emulation-prevention removal.
#include <cstring>

#include "codec/h264/avc_internal.h"
#include "codec/shared/h264_cavlc_codes.h"

namespace nqmvr {

uint32_t avc_read_ue(AvcBitReader* br) { return br->read_ue(); }
int32_t avc_read_se(AvcBitReader* br) { return br->read_se(); }
uint32_t avc_read_bits(AvcBitReader* br, uint32_t n) { return br->read(n); }
uint32_t avc_peek_bits(const AvcBitReader* br, uint32_t n) { return br->peek(n); }
void avc_skip_bits(AvcBitReader* br, uint32_t n) { br->skip(n); }

int32_t avc_read_cbp(AvcBitReader* br, int intra) {
  const uint32_t k = br->read_ue();
  if (k > 47) return -1;
  return h264k::cavlc::kCbpFromCode[intra ? 0 : 1][k];
}

uint32_t avc_remove_emulation(uint8_t* data, uint32_t length) {
  // Two zero bytes followed by 03, the two the only zeros since the last
  // other byte or the last dropped 03: the 03 is dropped. The zero bytes are
  // found with memchr and the runs between drops moved down whole; writing
  // never runs ahead of reading, so nothing outside [data, data + length) is
  // touched.
  uint32_t out = 0, in = 0;  // bytes kept; the first byte not yet kept
  uint32_t from = 0;         // where the count of zeros starts again
  uint32_t at = 0;           // where the search for a zero goes on
  while (at < length) {
    const void* z = std::memchr(data + at, 0, length - at);
    if (!z) break;
    const uint32_t j = uint32_t(static_cast<const uint8_t*>(z) - data);
    if (j + 2 < length && data[j + 1] == 0 && data[j + 2] == 3 && (j == from || data[j - 1] != 0)) {
      std::memmove(data + out, data + in, j + 2 - in);
      out += j + 2 - in;
      in = from = at = j + 3;
    } else {
      at = j + 1;
    }
  }
  std::memmove(data + out, data + in, length - in);
  return out + (length - in);
}

int32_t avc_scan_nal(AvcContext* ctx, uint8_t* data, uint32_t length) {
  uint32_t from = 0;
  for (;;) {
    // Offset 0 is tried whenever four bytes are there, later offsets while
    // they leave at least six bytes.
    int64_t at = -1;
    for (uint32_t i = from;; ++i) {
      if (i + 4 > length || (i != 0 && i + 6 > length)) break;
      if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 0 && data[i + 3] == 1) {
        at = i;
        break;
      }
    }
    if (at < 0 || uint64_t(at) + 4 >= length) return -1;
    const uint32_t type = data[at + 4] & 0x1F;
    const uint32_t pos = uint32_t(at) + 5;
    if (type == 1 || type == 5) {
      const uint32_t kept = avc_remove_emulation(data + pos, length - pos);
      ctx->bits.reset(data + pos, kept);
      return int32_t(pos);
    }
    if (type == 7 && !avc_parse_sps(ctx, data + pos, length - pos)) return -1;
    if (type == 8 && !avc_parse_pps(ctx, data + pos, length - pos)) return -1;
    from = pos;
  }
}

}  // namespace nqmvr
