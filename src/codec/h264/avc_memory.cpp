// Sizing, creation and memory layout of the constrained H.264 decoder, and
// its setters.
#include <cstring>
#include <new>

#include "codec/h264/avc_internal.h"
#include "codec/shared/h264_cavlc_codes.h"
#include "common/arena.h"

namespace nqmvr {
namespace {

// The notional block of the size query.
constexpr uint32_t kDryRunBlock = 0x40000000;

// Pointer arithmetic on addresses: the size query carves a block that does
// not exist, so its pointers are only computed, never used.
uint8_t* avc_address(const uint8_t* base, uint64_t offset) {
  return reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(base) + uintptr_t(offset));
}

template <typename T>
T* avc_carve(AvcContext* ctx, uint64_t size) {
  return reinterpret_cast<T*>(avc_mem_alloc(ctx, size));
}

// Carves one reference picture set. False when the block is exhausted.
bool avc_layout_ref_set(AvcContext* ctx, AvcRefPictureSet* set, uint64_t lumaBytes,
                        uint64_t motionBytes) {
  set->olderY = avc_carve<uint8_t>(ctx, lumaBytes);
  if (!set->olderY) return false;
  set->newerY = avc_carve<uint8_t>(ctx, lumaBytes);
  if (!set->newerY) return false;
  uint8_t** chroma[4] = {&set->olderC1, &set->olderC2, &set->newerC1, &set->newerC2};
  for (uint8_t** plane : chroma) {
    *plane = avc_carve<uint8_t>(ctx, lumaBytes / 4);
    if (!*plane) return false;
  }
  set->refIdx = avc_carve<int8_t>(ctx, motionBytes);
  if (!set->refIdx) return false;
  set->mv = avc_carve<int16_t>(ctx, 4 * motionBytes);
  return set->mv != nullptr;
}

}  // namespace

bool avc_init_context(AvcContext* ctx, const H264DecParam* param) {
  if (param->width == 0 || param->height == 0 || param->width > kAvcMaxDimension ||
      param->height > kAvcMaxDimension)
    return false;
  ctx->picType = 2;
  ctx->width = param->width;
  ctx->height = param->height;
  ctx->codedWidth = int32_t((param->width + 15) & ~15u);
  ctx->codedHeight = int32_t((param->height + 15) & ~15u);
  ctx->interlaced = param->interlaced;
  if (ctx->interlaced) ctx->codedHeight >>= 1;
  ctx->outStride = ctx->codedWidth;
  ctx->refSet[0].refStride = ctx->codedWidth + 64;
  ctx->refSet[1].refStride = ctx->codedWidth + 64;
  ctx->mvStride = int16_t(2 * (ctx->codedWidth / 16) + 4);
  ctx->watermarkDetect = param->watermarkDetect;
  ctx->deblockB = param->deblockB;
  ctx->bDecodeNum = 2;
  ctx->postFilter = param->flags & 1;
  ctx->bottomField = 0;
  ctx->singleField = 0;
  ctx->keepSingleField = 0;
  ctx->log2MaxFrameNum = 11;
  ctx->log2MaxPocLsb = 14;
  ctx->deblockControlPresent = 0;
  avc_init_context_routines(ctx);
  ctx->slots = avc_init_cpu_funcs();
  return true;
}

void avc_init_context_routines(AvcContext* ctx) {
  avc_init_intra_routines(&ctx->routines);
  avc_init_motion_routines(&ctx->routines);
  avc_init_mc_routines(&ctx->routines);
}

uint8_t* avc_mem_alloc(AvcContext* ctx, uint64_t size) {
  return CarveCountedPart(ctx->memBase, ctx->memSize, &ctx->memUsed, size);
}

int avc_layout_memory(AvcContext* ctx) {
  const uint64_t w = uint32_t(ctx->codedWidth);
  const uint64_t hf = uint32_t(ctx->codedHeight);
  const uint64_t hframe = ctx->interlaced ? 2 * hf : hf;
  const uint64_t mbw = avc_mb_width(ctx);
  const uint64_t mbh = avc_mb_height(ctx);
  const uint64_t mbs = mbw * mbh;

  ctx->nnzAbove = avc_carve<int8_t>(ctx, 24 * mbw + 24);
  if (!ctx->nnzAbove) return 0;
  ctx->nnzCur = avc_carve<int8_t>(ctx, 24 * mbw + 24);
  if (!ctx->nnzCur) return 0;
  // One macroblock's worth of entries lies in front of each row.
  ctx->nnzAbove = reinterpret_cast<int8_t*>(avc_address(reinterpret_cast<uint8_t*>(ctx->nnzAbove), 24));
  ctx->nnzCur = reinterpret_cast<int8_t*>(avc_address(reinterpret_cast<uint8_t*>(ctx->nnzCur), 24));

  ctx->mbInfo = avc_carve<uint16_t>(ctx, 2 * mbs);
  if (!ctx->mbInfo) return 0;

  ctx->intraModesAbove = avc_carve<int8_t>(ctx, 16 * (mbw + 1));
  if (!ctx->intraModesAbove) return 0;
  ctx->intraModesCur = avc_carve<int8_t>(ctx, 16 * (mbw + 1));
  if (!ctx->intraModesCur) return 0;
  ctx->intraModesAbove =
      reinterpret_cast<int8_t*>(avc_address(reinterpret_cast<uint8_t*>(ctx->intraModesAbove), 4));
  ctx->intraModesCur =
      reinterpret_cast<int8_t*>(avc_address(reinterpret_cast<uint8_t*>(ctx->intraModesCur), 4));

  ctx->colocatedType = avc_carve<uint8_t>(ctx, mbs);
  if (!ctx->colocatedType) return 0;
  ctx->edgeStrength = avc_carve<uint8_t>(ctx, 32 * mbs);
  if (!ctx->edgeStrength) return 0;
  ctx->availRows = avc_carve<uint8_t>(ctx, 2 * mbw);
  if (!ctx->availRows) return 0;

  // Motion arrays: one entry per 8x8 block, one macroblock of border on each side.
  const uint64_t motionBytes = 4 * (mbh + 2) * (mbw + 2);
  ctx->refL0 = avc_carve<int8_t>(ctx, motionBytes);
  if (!ctx->refL0) return 0;
  ctx->refL1 = avc_carve<int8_t>(ctx, motionBytes);
  if (!ctx->refL1) return 0;
  ctx->mvL0 = avc_carve<int16_t>(ctx, 4 * motionBytes);
  if (!ctx->mvL0) return 0;
  ctx->mvL1 = avc_carve<int16_t>(ctx, 4 * motionBytes);
  if (!ctx->mvL1) return 0;

  // One lookup per TotalCoeff, indexed by its longest total_zeros code.
  for (int t = 0; t < 15; ++t) {
    ctx->totalZerosTables[t] = avc_carve<uint8_t>(ctx, 2u << h264k::cavlc::kTotalZerosBits[t]);
    if (!ctx->totalZerosTables[t]) return 0;
  }
  ctx->vlcMem = avc_carve<uint8_t>(ctx, kAvcVlcPoolBytes);
  if (!ctx->vlcMem) return 0;

  const uint64_t lumaBytes = (w + 64) * (hf + 64);
  if (!avc_layout_ref_set(ctx, &ctx->refSet[0], lumaBytes, motionBytes)) return 0;
  if (ctx->interlaced && !avc_layout_ref_set(ctx, &ctx->refSet[1], lumaBytes, motionBytes)) return 0;

  ctx->watermarkBuf = avc_carve<uint8_t>(ctx, 4 * (w * hframe / 256));
  if (!ctx->watermarkBuf) return 0;

  if (w != ctx->width || hframe != ctx->height) {
    ctx->cropY = avc_carve<uint8_t>(ctx, w * hframe);
    if (!ctx->cropY) return 0;
    ctx->cropC1 = avc_carve<uint8_t>(ctx, w * hframe / 4);
    if (!ctx->cropC1) return 0;
    ctx->cropC2 = avc_carve<uint8_t>(ctx, w * hframe / 4);
    if (!ctx->cropC2) return 0;
  }
  return 1;
}

void avc_init_availability(AvcContext* ctx) {
  const uint32_t mbw = avc_mb_width(ctx);
  uint8_t* top = ctx->availRows;
  uint8_t* rest = ctx->availRows + mbw;
  if (mbw == 1) {
    top[0] = 0;
    rest[0] = 2;
  } else {
    // Bit 0 left, bit 1 above, bit 2 not the last column, bit 3 above right.
    for (uint32_t x = 0; x < mbw; ++x) {
      top[x] = 5;
      rest[x] = 15;
    }
    top[0] = 4;
    rest[0] = 14;
    top[mbw - 1] = 1;
    rest[mbw - 1] = 3;
  }
  ctx->availCur = top;
}

void AVC_GetMemSize(H264DecParam* param) {
  if (!param) return;
  AvcContext ctx{};
  param->memSize = 0;
  if (!avc_init_context(&ctx, param)) return;
  ctx.memBase = reinterpret_cast<uint8_t*>(&ctx);
  ctx.memSize = kDryRunBlock;
  ctx.memUsed = kAvcContextReserve;
  if (!avc_layout_memory(&ctx)) return;
  // Covers the bytes lost when the real block is aligned.
  param->memSize = ctx.memUsed + 1024;
}

AvcContext* AVC_Create(H264DecParam* param) {
  if (!param || !param->memory) return nullptr;
  if (param->interlaced && param->height < 480) return nullptr;
  uint8_t* memory = param->memory;
  const uint32_t memSize = param->memSize;
  const uintptr_t skip = (64 - reinterpret_cast<uintptr_t>(memory) % 64) % 64;
  // The whole layout must fit the block before a byte of it is written.
  {
    AvcContext probe{};
    if (!avc_init_context(&probe, param)) return nullptr;
    probe.memBase = memory;
    probe.memSize = memSize;
    probe.memUsed = uint32_t(skip) + kAvcContextReserve;
    if (uint64_t(skip) + kAvcContextReserve >= memSize || !avc_layout_memory(&probe))
      return nullptr;
  }
  std::memset(memory, 0, memSize);
  AvcContext* ctx = new (memory + skip) AvcContext{};
  ctx->memBase = memory;
  ctx->memSize = memSize;
  ctx->memUsed = uint32_t(skip) + kAvcContextReserve;
  if (!avc_init_context(ctx, param)) return nullptr;
  if (!avc_layout_memory(ctx)) return nullptr;
  avc_init_availability(ctx);
  if (avc_build_vlc_tables(ctx) < 0) return nullptr;
  // Neighbours outside the picture: 0x80 coefficient counts, -1 intra modes.
  std::memset(ctx->nnzAbove - 24, 0x80, 24);
  std::memset(ctx->nnzCur - 24, 0x80, 24);
  const uint32_t row = avc_intra_mode_row(ctx);
  for (uint32_t r = 0; r < 4; ++r) {
    std::memset(ctx->intraModesAbove - 4 + r * row, 0xFF, 4);
    std::memset(ctx->intraModesCur - 4 + r * row, 0xFF, 4);
  }
  return ctx;
}

void AVC_Destroy(AvcContext*) {}

int AVC_SetBDecodeNum(AvcContext* ctx, int n) {
  if (!ctx) return 0;
  ctx->bDecodeNum = n < 0 ? 0 : n;
  return 1;
}

int AVC_SetBDeblock(AvcContext* ctx, uint32_t value) {
  if (!ctx) return 0;
  ctx->deblockB = value;
  return 1;
}

int AVC_SetPostFilter(AvcContext* ctx, uint32_t value) {
  if (!ctx) return 0;
  ctx->postFilter = value;
  return 1;
}

int AVC_SetKeepSingleField(AvcContext* ctx, uint32_t value) {
  if (!ctx) return 0;
  ctx->keepSingleField = value;
  return 1;
}

int AVC_SetWatermarkDetect(AvcContext* ctx, uint32_t value) {
  if (!ctx) return 0;
  ctx->watermarkDetect = value;
  return 1;
}

int AVC_GetWatermark(AvcContext* ctx, const uint8_t** data) {
  if (!ctx || !ctx->watermarkDetect || !ctx->watermarkBuf) return 0;
  const uint32_t magic = load_le32(ctx->watermarkBuf);
  if (magic != 0x494D574Fu && magic != 0x494D5755u) return 0;  // "OWMI", "UWMI"
  const uint32_t length = load_le16(ctx->watermarkBuf + 4);
  const int64_t area = int64_t(ctx->codedWidth) * ctx->codedHeight;
  if (int64_t(length) > 4 * (area / 256) - 8) return 0;
  if (data) *data = ctx->watermarkBuf + 6;
  return int(length);
}

}  // namespace nqmvr
