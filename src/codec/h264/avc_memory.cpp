// Sizing, creation and memory layout of the constrained H.264 decoder, and
// its setters.
#include <cstring>
#include <new>

#include "codec/h264/avc_internal.h"
#include "codec/shared/h264_cavlc_codes.h"
#include "common/arena.h"

namespace nqmvr {
namespace {

// Needs of this many bytes or more have no layout.
constexpr uint64_t kDryRunBlock = 0x40000000;

// Carves one reference picture set.
void avc_carve_ref_set(Arena& arena, AvcRefPictureSet* set, uint64_t lumaBytes,
                       uint64_t motionBytes) {
  set->olderY = arena.carve(lumaBytes);
  set->newerY = arena.carve(lumaBytes);
  for (uint8_t** plane : {&set->olderC1, &set->olderC2, &set->newerC1, &set->newerC2})
    *plane = arena.carve(lumaBytes / 4);
  set->refIdx = arena.carve<int8_t>(motionBytes);
  set->mv = arena.carve<int16_t>(4 * motionBytes);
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

void avc_carve_memory(AvcContext* ctx, Arena& arena) {
  const uint64_t w = uint32_t(ctx->codedWidth);
  const uint64_t hf = uint32_t(ctx->codedHeight);
  const uint64_t hframe = ctx->interlaced ? 2 * hf : hf;
  const uint64_t mbw = avc_mb_width(ctx);
  const uint64_t mbh = avc_mb_height(ctx);
  const uint64_t mbs = mbw * mbh;

  // One macroblock's worth of entries lies in front of each row; the row
  // pointers move past it once the whole layout fits.
  ctx->nnzAbove = arena.carve<int8_t>(24 * mbw + 24);
  ctx->nnzCur = arena.carve<int8_t>(24 * mbw + 24);
  ctx->mbInfo = arena.carve<uint16_t>(2 * mbs);
  ctx->intraModesAbove = arena.carve<int8_t>(16 * (mbw + 1));
  ctx->intraModesCur = arena.carve<int8_t>(16 * (mbw + 1));
  // Co-located shapes per parity: top fields and frames, then bottom fields.
  ctx->colocatedType = arena.carve<uint8_t>(ctx->interlaced ? 2 * mbs : mbs);
  ctx->edgeStrength = arena.carve<uint8_t>(32 * mbs);
  ctx->availRows = arena.carve<uint8_t>(2 * mbw);

  // Motion arrays: one entry per 8x8 block, one macroblock of border on each side.
  const uint64_t motionBytes = 4 * (mbh + 2) * (mbw + 2);
  ctx->refL0 = arena.carve<int8_t>(motionBytes);
  ctx->refL1 = arena.carve<int8_t>(motionBytes);
  ctx->mvL0 = arena.carve<int16_t>(4 * motionBytes);
  ctx->mvL1 = arena.carve<int16_t>(4 * motionBytes);

  // One lookup per TotalCoeff, indexed by its longest total_zeros code.
  for (int t = 0; t < 15; ++t)
    ctx->totalZerosTables[t] = arena.carve(uint64_t(2) << h264k::cavlc::kTotalZerosBits[t]);
  ctx->vlcMem = arena.carve(kAvcVlcPoolBytes);

  const uint64_t lumaBytes = (w + 64) * (hf + 64);
  avc_carve_ref_set(arena, &ctx->refSet[0], lumaBytes, motionBytes);
  if (ctx->interlaced) avc_carve_ref_set(arena, &ctx->refSet[1], lumaBytes, motionBytes);

  ctx->watermarkBuf = arena.carve(4 * (w * hframe / 256));

  if (w != ctx->width || hframe != ctx->height) {
    ctx->cropY = arena.carve(w * hframe);
    ctx->cropC1 = arena.carve(w * hframe / 4);
    ctx->cropC2 = arena.carve(w * hframe / 4);
  }
}

int avc_layout_memory(AvcContext* ctx, Arena& arena) {
  avc_carve_memory(ctx, arena);
  if (!arena.fits()) return 0;
  ctx->nnzAbove += 24;
  ctx->nnzCur += 24;
  ctx->intraModesAbove += 4;
  ctx->intraModesCur += 4;
  ctx->memUsed = uint32_t(arena.used());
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
  Arena measure;
  measure.carve(kAvcContextReserve);
  avc_carve_memory(&ctx, measure);
  if (measure.used() >= kDryRunBlock) return;
  // Covers the bytes lost when the real block is aligned.
  param->memSize = uint32_t(measure.used()) + 1024;
}

AvcContext* AVC_Create(H264DecParam* param) {
  if (!param || !param->memory) return nullptr;
  if (param->interlaced && param->height < 480) return nullptr;
  uint8_t* memory = param->memory;
  const uint32_t memSize = param->memSize;
  // The whole layout must fit the block before a byte of it is written:
  // carve it once with a record of our own.
  {
    AvcContext probe{};
    if (!avc_init_context(&probe, param)) return nullptr;
    Arena arena = Arena::EndingBelow(memory, memSize);
    if (!arena.carve(kAvcContextReserve)) return nullptr;
    if (!avc_layout_memory(&probe, arena)) return nullptr;
  }
  std::memset(memory, 0, memSize);
  Arena arena = Arena::EndingBelow(memory, memSize);
  AvcContext* ctx = new (arena.carve(kAvcContextReserve)) AvcContext{};
  ctx->memBase = memory;
  ctx->memSize = memSize;
  if (!avc_init_context(ctx, param)) return nullptr;
  if (!avc_layout_memory(ctx, arena)) return nullptr;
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
