// Decoder A's bit reading: Exp-Golomb codes, coded_block_pattern, the search
// for NAL units behind four-byte start codes, and emulation-prevention removal.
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
  // Two zero bytes followed by 03: the 03 is dropped. Writing never runs
  // ahead of reading, so nothing outside [data, data + length) is touched.
  uint32_t out = 0, zeros = 0;
  for (uint32_t in = 0; in < length; ++in) {
    const uint8_t b = data[in];
    if (zeros == 2 && b == 3) {
      zeros = 0;
      continue;
    }
    zeros = b == 0 ? zeros + 1 : 0;
    data[out++] = b;
  }
  return out;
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
