// Group decoding of the constrained H.264 decoder: an anchor and the B frames
// held with it, decoded into up to three pictures in display order.
#include <initializer_list>

#include "codec/h264/avc_context.h"

namespace nqmvr {
namespace {

// B frames that follow the anchor in a group of this mode, or -1 for a mode
// the decoder refuses.
int avc_group_b_count(uint32_t groupMode) {
  switch (groupMode) {
    case GROUP_MODE_KEY:
    case GROUP_MODE_ANCHOR:
      return 0;
    case GROUP_MODE_ANCHOR_1B:
      return 1;
    case GROUP_MODE_ANCHOR_2B:
      return 2;
    default:
      return -1;
  }
}

bool avc_planes_usable(const PicturePlanes& p) {
  for (const uint8_t* plane : {p.y, p.cb, p.cr})
    if (!plane || reinterpret_cast<uintptr_t>(plane) % 16 != 0) return false;
  return true;
}

int avc_decode_group(AvcContext* ctx, uint8_t* group, uint32_t groupLength, uint32_t groupMode,
                     const PicturePlanes* out) {
  const int bCount = avc_group_b_count(groupMode);
  if (bCount < 0) return 0;
  for (int k = 0; k <= bCount; ++k)
    if (!avc_planes_usable(out[k])) return 0;
  const int n = bCount < ctx->bDecodeNum ? bCount : ctx->bDecodeNum;

  ctx->watermarkLen = 0;
  ctx->watermarkBuf[0] = 0;

  // Each record must lie inside the group before it is decoded.
  uint64_t offset = 0;
  uint32_t length = 0;
  auto nextRecord = [&]() -> uint8_t* {
    if (!group || offset + FrameHeader::kSize > groupLength) return nullptr;
    uint8_t* record = group + offset;
    uint64_t end = offset + FrameHeader::kSize + load_le32(record + 16);
    if (end > groupLength) return nullptr;
    length = uint32_t(end - offset);
    offset = end;
    return record;
  };

  uint8_t* anchor = nextRecord();
  if (!anchor || !avc_decode_frame_record(ctx, anchor, length, &out[n])) return 0;
  ctx->trp = bCount + 1;
  for (int k = 0; k < n; ++k) {
    uint8_t* record = nextRecord();
    if (!record || !avc_decode_frame_record(ctx, record, length, &out[k])) return 0;
  }
  return n + 1;
}

}  // namespace

int AVC_DecodeGroupToBuffer(AvcContext* ctx, uint8_t* group, uint32_t groupLength,
                            uint32_t groupMode, uint8_t* buffer) {
  if (!ctx || !buffer) return 0;
  PicturePlanes out[3];
  for (uint32_t k = 0; k < 3; ++k) out[k] = PicturePlanesAt(buffer, ctx->width, ctx->height, k);
  return avc_decode_group(ctx, group, groupLength, groupMode, out);
}

}  // namespace nqmvr
