// Entry points of the variant H.264 decoder: size query, creation inside the
// caller's block, the setters, group decoding and the watermark query.
#include "codec/h264v/h264dec.h"

#include <cstring>
#include <new>

#include "codec/h264v/cavlc_tables.h"
#include "codec/h264v/h264dec_internal.h"
#include "codec/h264v/h264v_log.h"

namespace nqmvr {

using namespace h264v;

namespace {

constexpr uint32_t kDryRunBlock = 0x40000000u;

bool CheckContext(const H264DecContext* ctx) {
  if (ctx) return true;
  H264_printf("\nERROR! video decoder has not be initialized!\n");
  return false;
}

bool AlignedPlane(const uint8_t* p) { return p && (reinterpret_cast<uintptr_t>(p) & 15) == 0; }

// One frame record of a group: its header and payload, inside the group.
struct GroupRecord {
  FrameHeader header;
  uint8_t* payload;
};

// Walks the chain from `group` with its length; answers how many of the
// first `wanted` records lie wholly inside it.
uint32_t WalkGroup(uint8_t* group, uint32_t groupLength, uint32_t wanted, GroupRecord* records) {
  uint64_t offset = 0;
  uint32_t n = 0;
  while (n < wanted) {
    if (offset + FrameHeader::kSize > groupLength) break;
    FrameHeader h = FrameHeader::Read(group + offset);
    uint64_t end = offset + FrameHeader::kSize + h.payloadLength;
    if (end > groupLength) break;
    records[n].header = h;
    records[n].payload = group + offset + FrameHeader::kSize;
    ++n;
    offset = end;
  }
  return n;
}

}  // namespace

void H264Dec_GetMemSize(H264DecParam* param) {
  if (!param) return;
  H264DecContext record{};
  H264Dec_SetupContext(&record, param);
  record.memBase = reinterpret_cast<uint8_t*>(&record);
  record.memSize = kDryRunBlock;
  record.memUsed = kContextReserve;
  uint32_t size = H264_init_buffers(&record) ? record.memUsed + 1024 : 0;
  param->memSize = size;
  H264_printf("H264Dec need %d memory\n", int(size));
}

H264DecContext* H264Dec_Create(H264DecParam* param) {
  if (!param) {
    H264_printf("ERROR! param is NULL\n");
    return nullptr;
  }
  if (!param->memory) return nullptr;
  if (param->interlaced && param->height < 480) {
    H264_printf("ERROR! image height %d don't support interlace mode\n", int(param->height));
    return nullptr;
  }
  uint8_t* memory = param->memory;
  std::memset(memory, 0, param->memSize);
  uintptr_t skew = (64 - (reinterpret_cast<uintptr_t>(memory) & 63)) & 63;
  // The record itself must fit before anything is written into it.
  if (uint64_t(skew) + kContextReserve > param->memSize) {
    H264_printf("ERROR: init buffers failed!\n");
    return nullptr;
  }
  auto* ctx = reinterpret_cast<H264DecContext*>(memory + skew);
  new (ctx) H264DecContext{};
  ctx->memBase = memory;
  ctx->memSize = param->memSize;
  ctx->memUsed = uint32_t(skew) + kContextReserve;
  H264Dec_SetupContext(ctx, param);
  if (!H264_init_buffers(ctx)) {
    H264_printf("ERROR: init buffers failed!\n");
    return nullptr;
  }
  if (ctx->postFilter) H264_postFilterReset(ctx);
  if (H264_build_cavld_tables(ctx) < 0) {
    H264_printf("ERROR:could not init cavld tables!\n");
    return nullptr;
  }
  std::memset(ctx->nnzAbove - NNZ_PER_MB, 0x80, NNZ_PER_MB);
  std::memset(ctx->nnzCur - NNZ_PER_MB, 0x80, NNZ_PER_MB);
  return ctx;
}

void H264Dec_Destroy(H264DecContext* ctx) { CheckContext(ctx); }

int SetBDecodeNum(H264DecContext* ctx, int n) {
  if (!CheckContext(ctx)) return 0;
  H264_printf("SetBDecodeNum set num = %d\n", n);
  ctx->bDecodeNum = n < 0 ? 0 : n;
  return 1;
}

int H264Dec_SetBDeblock(H264DecContext* ctx, uint32_t value) {
  if (!CheckContext(ctx)) return 0;
  ctx->deblockB = value;
  return 1;
}

int H264Dec_SetPostFilter(H264DecContext* ctx, uint32_t value) {
  if (!CheckContext(ctx)) return 0;
  ctx->postFilter = value;
  return 1;
}

int H264Dec_SetKeepSingleField(H264DecContext* ctx, uint32_t value) {
  if (!CheckContext(ctx)) return 0;
  ctx->keepSingleField = value;
  return 1;
}

int H264Dec_SetWatermarkDetect(H264DecContext* ctx, uint32_t value) {
  if (!CheckContext(ctx)) return 0;
  ctx->watermarkDetect = value;
  return 1;
}

int H264Dec_GetWatermark(H264DecContext* ctx, const uint8_t** data) {
  if (!CheckContext(ctx)) return 0;
  if (!ctx->watermarkDetect) {
    H264_printf("\nWarning! There has not set to detect watermark!\n");
    return 0;
  }
  const uint8_t* buf = ctx->watermarkBuf;
  // Only the bytes collected from the last group count: the tag and the
  // length must lie in them, and so must the data.
  const int32_t collected = ctx->watermarkLen;
  if (collected < 6 || (std::memcmp(buf, "OWMI", 4) != 0 && std::memcmp(buf, "UWMI", 4) != 0)) {
    H264_printf("\nWarning! cann't detect watermark!\n");
    return 0;
  }
  int32_t len = load_le16(buf + 4);
  int64_t limit = 4 * ((int64_t(ctx->codedWidth) * ctx->codedHeight) / 256) - 8;
  if (len > limit || len > collected - 6) {
    H264_printf("\nWarning! The length of watermark is over(%d)!\n", int(len));
    return 0;
  }
  if (data) *data = buf + 6;
  return len;
}

int H264Dec_DecodeGroup(H264DecContext* ctx, uint8_t* group, uint32_t groupLength,
                        uint32_t groupMode, const PicturePlanes* out) {
  if (!CheckContext(ctx)) return 0;
  uint32_t bCount;
  switch (groupMode) {
    case GROUP_MODE_KEY:
    case GROUP_MODE_ANCHOR: bCount = 0; break;
    case GROUP_MODE_ANCHOR_1B: bCount = 1; break;
    case GROUP_MODE_ANCHOR_2B: bCount = 2; break;
    default: H264_printf(H264V_MSG_GROUP_MODE, groupMode); return 0;
  }
  if (!out) return 0;
  for (uint32_t k = 0; k <= bCount; ++k)
    if (!AlignedPlane(out[k].y) || !AlignedPlane(out[k].cb) || !AlignedPlane(out[k].cr)) return 0;
  uint32_t n = bCount < uint32_t(ctx->bDecodeNum) ? bCount : uint32_t(ctx->bDecodeNum);

  ctx->watermarkLen = 0;
  ctx->watermarkBuf[0] = 0;

  // Only records that lie wholly inside the group are decoded, and the B
  // pictures are bounded by the records present.
  GroupRecord records[3];
  uint32_t present = group ? WalkGroup(group, groupLength, n + 1, records) : 0;
  if (present == 0) {
    H264_printf("Error! decode I/P frame failed!\n");
    return 0;
  }
  if (n > present - 1) n = present - 1;
  // A B picture first in a group has no anchor distance to scale by.
  if (records[0].header.frameType == FRAME_TYPE_B) {
    H264_printf("Error! decode I/P frame failed!\n");
    return 0;
  }

  if (!H264_decodeFrame(ctx, &records[0].header, records[0].payload, &out[n])) {
    H264_printf("Error! decode I/P frame failed!\n");
    return 0;
  }
  ctx->trp = int32_t(bCount) + 1;
  for (uint32_t k = 0; k < n; ++k) {
    if (!H264_decodeFrame(ctx, &records[k + 1].header, records[k + 1].payload, &out[k])) {
      H264_printf("Error! decode B frame failed!\n");
      return 0;
    }
  }
  if (ctx->postFilter)
    H264_temporalPostFilter(ctx, out, int32_t(n + 1), groupMode == GROUP_MODE_KEY ? 1 : 0);
  return int(n + 1);
}

int H264Dec_DecodeGroupToBuffer(H264DecContext* ctx, uint8_t* group, uint32_t groupLength,
                                uint32_t groupMode, uint8_t* buffer) {
  if (!CheckContext(ctx)) return 0;
  PicturePlanes planes[3];
  if (buffer)
    for (uint32_t k = 0; k < 3; ++k) planes[k] = PicturePlanesAt(buffer, ctx->width, ctx->height, k);
  return H264Dec_DecodeGroup(ctx, group, groupLength, groupMode, planes);
}

}  // namespace nqmvr
