// The walk over the frame records of one group and the per-VOP driver:
// headers, macroblock loop, output, border extension and the rotation of
// the reference pictures.
#include <cstring>
#include <utility>

#include "codec/mpeg4/mpeg4_context.h"
#include "common/frame_records.h"

namespace nqmvr {

using namespace mpeg4;

namespace {

// Decodes a group of back-to-back frame records into the caller's buffer, one picture per record.
// The group walk hands each record to a VOP decode that reads the headers, runs the loop for the
// coding type, writes the picture out and, except after a B-VOP, rotates the references. Records
// share that rotated state, so they must be decoded in stream order. The first record that fails
// ends the group with 0.
void SwapPictures(Mpeg4Picture& a, Mpeg4Picture& b) { std::swap(a, b); }

int32_t DecodeVop(Mpeg4Context* ctx, Mpeg4GroupRecord* rec) {
  // Positions count from the payload's own first byte.
  ctx->reader.reset(rec->data, rec->length);
  int32_t res = mpeg4_read_headers(ctx);
  if (res != MPEG4_OK) return res;
  if (ctx->vopCodingType == VOP_I)
    res = mpeg4_decode_i_vop(ctx);
  else if (ctx->vopCodingType == VOP_P)
    res = mpeg4_decode_p_vop(ctx);
  else
    res = mpeg4_decode_b_vop(ctx);
  // Output and the rotation below run even when the macroblock loop failed; the error is returned
  // only at the end.
  mpeg4_output_frame(ctx, ctx->curPic, rec->out);
  if (ctx->vopCodingType == VOP_B) return res;  // never a reference
  mpeg4_extend_borders(ctx);
  // After both swaps prevAnchor is the old lastAnchor, lastAnchor is the new picture, and the
  // oldest buffer becomes curPic, ready to be overwritten.
  SwapPictures(ctx->lastAnchor, ctx->prevAnchor);
  SwapPictures(ctx->curPic, ctx->lastAnchor);
  // The anchor's vectors and macroblock records become the co-located data that the B-VOP loop
  // reads.
  std::swap(ctx->mvCur, ctx->mvRef);
  std::swap(ctx->mbInfoCur, ctx->mbInfoRef);
  return res;
}

int32_t GetWatermark(Mpeg4Context* ctx, Mpeg4GroupRecord* rec) {
  rec->watermarkLength = 0;
  if (!ctx->watermarkDetect) return 0;
  const int64_t limit = (int64_t(ctx->mbWidth) * ctx->mbHeight) >> 2;
  if (ctx->watermarkByteIndex < 4 || std::memcmp(ctx->watermarkBuf, "OWMI", 4) != 0 ||
      ctx->watermarkLength > limit)
    ctx->watermarkLength = 0;
  rec->watermarkLength = ctx->watermarkLength;
  rec->watermarkData = ctx->watermarkBuf + 6;
  return ctx->watermarkLength != 0;
}

int32_t DecodeRecord(Mpeg4Context* ctx, Mpeg4GroupRecord* rec) {
  if (rec->length == 0) return 0;
  rec->watermarkLength = 0;
  ctx->watermarkBitIndex = 0;
  ctx->watermarkByteIndex = 0;
  ctx->watermarkAccum = 0;
  ctx->watermarkLength = ctx->watermarkDetect ? 6 : 0;
  int32_t res = DecodeVop(ctx, rec);
  if (ctx->watermarkDetect && ctx->vopCodingType == VOP_I) GetWatermark(ctx, rec);
  rec->frameType = ctx->vopCodingType;
  return res == MPEG4_OK ? 1 : 0;
}

}  // namespace

int32_t MPEG4_DecodeGroupToBuffer(Mpeg4Context* ctx, const uint8_t* data, int32_t length,
                                  int32_t groupMode, uint8_t* out) {
  if (!ctx || !data || !out || length <= 0) return 0;
  int32_t extra;
  switch (uint32_t(groupMode)) {
    case GROUP_MODE_KEY:
    case GROUP_MODE_ANCHOR:
      extra = 0;
      break;
    case GROUP_MODE_ANCHOR_1B:
      extra = 1;
      break;
    case GROUP_MODE_ANCHOR_2B:
      extra = 2;
      break;
    default:
      return 0;
  }
  const int32_t n = extra < ctx->bDecodeNum ? extra : ctx->bDecodeNum;
  const size_t c = size_t(ctx->width) * size_t(ctx->height);
  Mpeg4Picture slots[3];
  for (int32_t k = 0; k < 3; ++k) {
    // At 640x480, c is 307200: slots lie 460800 bytes apart, with the chroma planes at 307200 and
    // 384000 inside each.
    uint8_t* y = out + size_t(k) * (3 * c / 2);
    slots[k] = Mpeg4Picture{y, y + 5 * c / 4, y + c};
  }
  // The records lie back to back; each must fit inside the group.
  const uint32_t total = uint32_t(length);
  uint32_t offset = 0;
  for (int32_t i = 0; i <= n; ++i) {
    if (total - offset < FrameHeader::kSize) return 0;
    const FrameHeader h = FrameHeader::Read(data + offset);
    // offset stays at or below total, so the subtraction cannot wrap; comparing with the remainder
    // also avoids an overflowing sum.
    const uint32_t available = total - offset - uint32_t(FrameHeader::kSize);
    if (h.payloadLength > available) return 0;
    Mpeg4GroupRecord rec = {};
    rec.data = data + offset + FrameHeader::kSize;
    rec.length = h.payloadLength;
    rec.frameType = h.frameType;
    // The first record takes the last slot: with n = 2, records 0, 1, 2 go to slots 2, 0, 1.
    rec.out = slots[i == 0 ? n : i - 1];
    if (!DecodeRecord(ctx, &rec)) return 0;
    offset += uint32_t(FrameHeader::kSize) + h.payloadLength;
  }
  return n + 1;
}

}  // namespace nqmvr
