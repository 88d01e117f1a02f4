// Start-code walk and the visual object, video object layer, group of VOP
// and VOP headers, with the tools the decoder refuses.
#include "codec/mpeg4/mpeg4_context.h"
#include "codec/mpeg4/vlc_tables.h"

namespace nqmvr::mpeg4 {

// Steps through the stream one start code at a time and fills the Mpeg4Context until a VOP header
// has been read, which leaves the reader at the data after that header. A VOL has to come first,
// since it sets the time resolution, field widths and dequantisation routines that the VOP header
// and the texture code depend on. The time bases and anchor time in the context carry over from
// one VOP to the next. An error ends the walk at once and leaves the fields parsed so far in
// place.
const int32_t kIntraDcThresholdTable[8] = {32, 13, 15, 17, 19, 21, 23, 1};

// Narrows the value by halves, then looks up the last nibble: 29 shifts down to 1 with n = 4, and
// kNibble[1] makes it 5. Zero gives 0.
int32_t mpeg4_bit_length(uint32_t x) {
  static constexpr int8_t kNibble[16] = {0, 1, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4};
  int32_t n = 0;
  if (x >> 16) x >>= 16, n += 16;
  if (x >> 8) x >>= 8, n += 8;
  if (x >> 4) x >>= 4, n += 4;
  return n + kNibble[x];
}

// On success the reader stays on the 00 00 01 prefix, so the caller can read the whole 32-bit
// code. A start code takes four bytes, so the search ends once fewer remain; the signed 64-bit
// compare keeps a length below 4 from wrapping.
int32_t mpeg4_next_start_code(MsbBitReader* r) {
  r->align();
  for (;;) {
    if (r->peek(24) == 1) return 1;
    r->skip(8);
    if (int64_t(r->byte_pos()) > int64_t(r->length) - 4) return 0;
  }
}

// A zero byte ends the list early and the last value fills the remaining zigzag positions: 8, 17,
// 0 gives 8 at position 0 and 17 at the other 63. A full list of 64 has no terminator to read.
void mpeg4_read_matrix(MsbBitReader* r, uint8_t* matrix) {
  uint8_t last = 0;
  int32_t i = 0;
  for (; i < 64; ++i) {
    uint8_t v = uint8_t(r->read(8));
    if (v == 0) break;
    last = v;
    matrix[kScans[0][i]] = v;
  }
  for (; i < 64; ++i) matrix[kScans[0][i]] = last;
}

namespace {

int32_t ReadVisualObject(MsbBitReader* r) {
  if (r->read_bit()) r->skip(7);
  if (r->read(4) != 1) return MPEG4_ERR_NO_VOP;
  if (r->read_bit()) {
    r->skip(4);
    if (r->read_bit()) r->skip(24);
  }
  return MPEG4_OK;
}

int32_t ReadVol(Mpeg4Context* ctx) {
  MsbBitReader* r = &ctx->reader;
  r->skip(9);
  int32_t verid = 1;
  if (r->read_bit()) {
    verid = int32_t(r->read(4));
    r->skip(3);
  }
  if (r->read(4) == 15) r->skip(16);
  if (r->read_bit()) {
    r->skip(3);
    if (r->read_bit()) r->skip(79);
  }
  if (r->read(2) != 0) return MPEG4_ERR_UNSUPPORTED;
  r->skip(1);
  const uint32_t resolution = r->read(16);
  ctx->timeResolution = int32_t(resolution);
  // Increments run from 0 to resolution - 1, so a resolution of 30 needs 5 bits. A resolution of 1
  // would come out as 0 bits and is raised to 1.
  int32_t bits = resolution ? mpeg4_bit_length(resolution - 1) : 1;
  ctx->timeIncrementBits = bits < 1 ? 1 : bits;
  r->skip(1);
  if (r->read_bit()) r->skip(uint32_t(ctx->timeIncrementBits));
  r->skip(1);
  const uint32_t w = r->read(13);
  r->skip(1);
  const uint32_t h = r->read(13);
  r->skip(1);
  // Only sizes rounded up to whole macroblocks are compared: a width of 180 needs an aligned width
  // of 192.
  if (int32_t((w + 15) & ~15u) != ctx->alignedWidth || int32_t((h + 15) & ~15u) != ctx->alignedHeight)
    return MPEG4_ERR_VOL_SIZE;
  ctx->interlaced = int32_t(r->read_bit());
  if (!r->read_bit()) return MPEG4_ERR_UNSUPPORTED;  // overlapped block motion
  const uint32_t sprite = r->read(verid == 1 ? 1 : 2);
  if (sprite == 1 || sprite == 2) return MPEG4_ERR_UNSUPPORTED;
  if (r->read_bit()) {
    ctx->quantPrecision = int32_t(r->read(4));
    r->skip(4);
  } else {
    ctx->quantPrecision = 5;
  }
  // This bit picks the intra and inter routines as a pair. In the matrix case both matrices are
  // written even if the stream sends none, so those of an earlier VOL do not linger.
  if (r->read_bit()) {
    ctx->intraDequant = ctx->routines->mpeg4_dequant_intra_mpeg;
    ctx->interCoeffDecode = mpeg4_decode_inter_coeffs_mpeg;
    uint8_t m[64];
    if (r->read_bit()) {
      mpeg4_read_matrix(r, m);
      mpeg4_set_intra_matrix(ctx->quantMatrices, m);
    } else {
      mpeg4_set_intra_matrix(ctx->quantMatrices, kDefaultIntraMatrix);
    }
    if (r->read_bit()) {
      mpeg4_read_matrix(r, m);
      mpeg4_set_inter_matrix(ctx->quantMatrices, m);
    } else {
      mpeg4_set_inter_matrix(ctx->quantMatrices, kDefaultInterMatrix);
    }
  } else {
    ctx->intraDequant = ctx->routines->mpeg4_dequant_intra_h263;
    ctx->interCoeffDecode = mpeg4_decode_inter_coeffs_h263;
  }
  ctx->quarterSample = verid != 1 ? int32_t(r->read_bit()) : 0;
  if (!r->read_bit()) return MPEG4_ERR_UNSUPPORTED;  // complexity estimation
  r->skip(1);                                        // resync_marker_disable
  if (r->read_bit()) r->skip(1);                     // data_partitioned, reversible_vlc
  if (verid != 1) {
    if (r->read_bit()) return MPEG4_ERR_UNSUPPORTED;  // newpred
    if (r->read_bit()) return MPEG4_ERR_UNSUPPORTED;  // reduced resolution
  }
  if (r->read_bit()) return MPEG4_ERR_UNSUPPORTED;  // scalability
  return MPEG4_OK;
}

int32_t ReadVopHeader(Mpeg4Context* ctx) {
  MsbBitReader* r = &ctx->reader;
  ctx->vopCodingType = int32_t(r->read(2));
  if (ctx->vopCodingType == 3) return MPEG4_ERR_NO_VOP;
  int64_t k = 0;
  // Each 1 bit stands for one whole second; the overrun test ends the loop on a truncated stream.
  while (r->read_bit()) {
    if (r->overrun()) return MPEG4_ERR_NO_VOP;
    ++k;
  }
  r->skip(1);
  const int64_t increment = ctx->timeIncrementBits ? r->read(uint32_t(ctx->timeIncrementBits)) : 0;
  const int64_t res = ctx->timeResolution;
  if (ctx->vopCodingType != VOP_B) {
    // Keeps the older base, because B-VOPs count their seconds from the earlier anchor. With res
    // 30, an anchor at 0 and a P-VOP with k = 1 and increment 3, vopTime and trd are 33; a
    // following B-VOP with k = 0 and increment 27 gets time 27 and trb 27 - (33 - 33) = 27.
    ctx->pastSecondsBase = ctx->secondsBase;
    ctx->secondsBase += k;
    ctx->vopTime = ctx->secondsBase * res + increment;
    // Must come before anchorTime is overwritten, as trd is the distance between the two anchors.
    ctx->trd = int32_t(uint32_t(uint64_t(ctx->vopTime - ctx->anchorTime)));
    ctx->anchorTime = ctx->vopTime;
  } else {
    ctx->vopTime = (ctx->pastSecondsBase + k) * res + increment;
    ctx->trb = int32_t(uint32_t(uint64_t(ctx->vopTime - (ctx->anchorTime - ctx->trd))));
  }
  r->skip(1);
  // The times above are already updated here, so a VOP that is not coded still advances the clock.
  if (!r->read_bit()) return MPEG4_ERR_NO_VOP;  // not coded
  ctx->roundingType = ctx->vopCodingType == VOP_P ? int32_t(r->read_bit()) : 0;
  ctx->intraDcThreshold = kIntraDcThresholdTable[r->read(3)];
  ctx->alternateVerticalScan = 0;
  if (ctx->interlaced) {
    r->skip(1);
    ctx->alternateVerticalScan = int32_t(r->read_bit());
  }
  int32_t q = int32_t(r->read(uint32_t(ctx->quantPrecision)));
  // 31 is also the last index of the reciprocal table used for AC prediction.
  ctx->quant = q < 2 ? 2 : (q > 31 ? 31 : q);
  if (ctx->vopCodingType != VOP_I) ctx->fcodeForward = int32_t(r->read(3));
  if (ctx->vopCodingType == VOP_B) ctx->fcodeBackward = int32_t(r->read(3));
  return MPEG4_OK;
}

}  // namespace

// Codes without a branch are passed over, and so are unread bits at the end of a header, because
// the next search aligns and scans on.
int32_t mpeg4_read_headers(Mpeg4Context* ctx) {
  MsbBitReader* r = &ctx->reader;
  for (;;) {
    if (!mpeg4_next_start_code(r)) return MPEG4_ERR_NO_VOP;
    const uint32_t code = r->read(32);
    int32_t res = MPEG4_OK;
    if (code == 0x1B0) {
      r->skip(8);
    } else if (code == 0x1B5) {
      res = ReadVisualObject(r);
    } else if (code >= 0x120 && code <= 0x12F) {
      res = ReadVol(ctx);
    } else if (code == 0x1B3) {
      r->skip(20);
    } else if (code == 0x1B6) {
      return ReadVopHeader(ctx);
    }
    if (res != MPEG4_OK) return res;
  }
}

}  // namespace nqmvr::mpeg4
