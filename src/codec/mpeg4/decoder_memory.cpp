// The decoder's entry points for size, creation and settings, and the
// carving of the caller's block into the context and its arrays.
#include <cstring>
#include <new>

#include "codec/mpeg4/mpeg4_context.h"
#include "common/arena.h"

namespace nqmvr {

using namespace mpeg4;

namespace {

// Counts in macroblocks and bytes shared by the size formula and the carving, so both work from
// one geometry. Only `picture` is 64-bit; the others stay in 32 bits because callers bound the
// dimensions by kMaxDimension first.
struct Sizes {
  uint32_t mbw, mbh, mbs, stride, padded;
  uint64_t picture;
};

Sizes SizesOf(uint32_t w, uint32_t h) {
  Sizes z;
  z.mbw = (w + 15) >> 4;
  z.mbh = (h + 15) >> 4;
  z.mbs = z.mbw * z.mbh;
  z.stride = (z.mbw + 2) * 16;
  z.padded = (z.mbh + 2) * 16;
  // For 176x144: 11x9 macroblocks, stride 208, padded 176, so luma takes 177 * 208 = 36816 bytes
  // (one row beyond the padded height) and the two chroma planes 2 * 88 * 104 = 18304, together
  // 55120.
  z.picture = uint64_t(z.padded + 1) * z.stride + 2 * uint64_t(z.padded / 2) * (z.stride / 2);
  return z;
}

// The size formula in 64 bits; sizes past 32 bits are not served.
uint64_t MemSizeOf(const Mpeg4Param* p) {
  const uint32_t w = p->alignedWidth, h = p->alignedHeight;
  Sizes z = SizesOf(w, h);
  uint64_t size = 5 * z.picture + 2 * (32 * uint64_t(z.mbs) + 192 * uint64_t(z.mbw)) + z.mbs / 4 + 1488;
  // A display size that differs from the coded size adds one unpadded 4:2:0 picture, so changing
  // width or height after asking for the size can raise the requirement.
  if (w != p->width || h != p->height) size += uint64_t(w) * h * 3 / 2;
  return size + 4096;
}

// Widths and heights whose arithmetic stays inside 32 bits everywhere.
constexpr uint32_t kMaxDimension = 8192;

// Leaves the picture's pointers null when a plane does not fit; the caller learns of it from
// arena.fits().
void CarvePicture(Arena& arena, Mpeg4Picture* pic, uint32_t stride, uint32_t padded) {
  uint8_t* y = arena.carve(uint64_t(stride) * (padded + 1) + 64);
  uint8_t* cb = arena.carve(uint64_t(stride / 2) * (padded / 2) + 64);
  uint8_t* cr = arena.carve(uint64_t(stride / 2) * (padded / 2) + 64);
  if (!y || !cb || !cr) return;
  // The origin lies past a 16-pixel border (8 for chroma), so prediction can address negative
  // coordinates down to -16. With stride 208 the luma offset is 16 * 208 + 16 = 3344.
  pic->y = y + 16 * stride + 16;
  pic->cb = cb + 8 * (stride / 2) + 8;
  pic->cr = cr + 8 * (stride / 2) + 8;
}

}  // namespace

int32_t MPEG4_GetMemSize(Mpeg4Param* param) {
  if (!param) return MPEG4_ERR_NULL_PARAM;
  if (param->alignedWidth % 16 || param->alignedWidth > kMaxDimension) return MPEG4_ERR_WIDTH;
  if (param->alignedHeight % 16 || param->alignedHeight > kMaxDimension) return MPEG4_ERR_HEIGHT;
  // The cast loses nothing: at 8192x8192 the formula gives about 625 million bytes.
  param->memSize = uint32_t(MemSizeOf(param));
  return MPEG4_OK;
}

int32_t MPEG4_Create(Mpeg4Param* param, Mpeg4Context** context) {
  if (!param) return MPEG4_ERR_NULL_PARAM;
  if (param->alignedWidth % 16 || param->alignedWidth > kMaxDimension) return MPEG4_ERR_WIDTH;
  if (param->alignedHeight % 16 || param->alignedHeight > kMaxDimension) return MPEG4_ERR_HEIGHT;
  // The display size crops the coded size; it cannot exceed it.
  if (param->width > param->alignedWidth) return MPEG4_ERR_WIDTH;
  if (param->height > param->alignedHeight) return MPEG4_ERR_HEIGHT;
  if (!param->memory || !context) return MPEG4_ERR_MEMORY;
  // Computed afresh from the current dimensions, so a memSize obtained for a smaller picture is
  // refused here.
  if (param->memSize < MemSizeOf(param)) return MPEG4_ERR_MEMORY;

  // Carve everything first: nothing is written until the whole layout fits.
  const Sizes z = SizesOf(param->alignedWidth, param->alignedHeight);
  Arena arena(param->memory, param->memSize);
  void* ctxMem = arena.carve(sizeof(Mpeg4Context));
  // Kept on the stack until the block has been cleared; the memset below would wipe anything
  // stored in the context earlier.
  Mpeg4Picture pics[4] = {};
  for (Mpeg4Picture& p : pics) CarvePicture(arena, &p, z.stride, z.padded);
  int16_t* matrices = arena.carve<int16_t>(256);
  uint8_t* coeffRaw = arena.carve(768 + 64);  // 128-aligned inside
  Mpeg4MbInfo* info[2] = {arena.carve<Mpeg4MbInfo>(uint64_t(z.mbs) * 16),
                          arena.carve<Mpeg4MbInfo>(uint64_t(z.mbs) * 16)};
  Mpeg4Mv* mv[2] = {arena.carve<Mpeg4Mv>(uint64_t(z.mbs) * 16), arena.carve<Mpeg4Mv>(uint64_t(z.mbs) * 16)};
  Mpeg4AcDcBlock* acdc[2] = {arena.carve<Mpeg4AcDcBlock>(uint64_t(z.mbw) * 192),
                             arena.carve<Mpeg4AcDcBlock>(uint64_t(z.mbw) * 192)};
  const uint32_t watermarkCapacity = z.mbs >> 2;
  uint8_t* watermark = arena.carve(watermarkCapacity);
  // The formula above and the carved layout are computed separately, so the arena has the last
  // word. Only this failure sets *context to null; the argument checks return without touching it.
  if (!arena.fits()) {
    *context = nullptr;
    return MPEG4_ERR_MEMORY;
  }

  // Must precede the construction of the context and the default matrices, which live in this same
  // block.
  std::memset(param->memory, 0, param->memSize);
  Mpeg4Context* ctx = new (ctxMem) Mpeg4Context{};
  *context = ctx;
  ctx->alignedWidth = int32_t(param->alignedWidth);
  ctx->alignedHeight = int32_t(param->alignedHeight);
  ctx->width = int32_t(param->width);
  ctx->height = int32_t(param->height);
  ctx->postFilterFlags = param->postFilterFlags;
  ctx->watermarkDetect = int32_t(param->watermarkDetect);
  ctx->timeResolution = 1;
  ctx->bDecodeNum = 2;
  ctx->routines = &mpeg4_routinesFor(mpeg4_cpu_features());
  ctx->intraDequant = ctx->routines->mpeg4_dequant_intra_h263;
  ctx->interCoeffDecode = mpeg4_decode_inter_coeffs_h263;
  ctx->mbWidth = int32_t(z.mbw);
  ctx->mbHeight = int32_t(z.mbh);
  ctx->lumaStride = int32_t(z.stride);
  ctx->paddedHeight = int32_t(z.padded);
  ctx->curPic = pics[0];
  ctx->lastAnchor = pics[1];
  ctx->prevAnchor = pics[2];
  ctx->filterPic = pics[3];
  ctx->quantMatrices = matrices;
  mpeg4_default_matrices(matrices);
  // Rounds up to a multiple of 128: an address ending in 64 modulo 128 moves by 64, and the outer
  // mask turns a shift of 128 into 0 for one already aligned.
  ctx->coeffs = reinterpret_cast<int16_t*>(coeffRaw + ((128 - (reinterpret_cast<uintptr_t>(coeffRaw) & 127)) & 127));
  ctx->mbInfoCur = info[0];
  ctx->mbInfoRef = info[1];
  ctx->mvCur = mv[0];
  ctx->mvRef = mv[1];
  ctx->acdcRowCur = acdc[0];
  ctx->acdcRowPrev = acdc[1];
  ctx->watermarkBuf = watermark;
  ctx->watermarkCapacity = watermarkCapacity;
  return MPEG4_OK;
}

int32_t MPEG4_SetDeblock(Mpeg4Context* ctx, int32_t on) {
  if (!ctx) return 0;
  // Switches bits 2 and 3 together and keeps the other flags, including bit 4, which
  // MPEG4_SetDeblockMode controls.
  ctx->postFilterFlags = on ? (ctx->postFilterFlags | 0x0C) : (ctx->postFilterFlags & ~0x0Cu);
  return 1;
}

int32_t MPEG4_SetDeblockMode(Mpeg4Context* ctx, int32_t on) {
  if (!ctx) return 0;
  ctx->postFilterFlags = on ? (ctx->postFilterFlags | 0x10) : (ctx->postFilterFlags & ~0x10u);
  return 1;
}

int32_t MPEG4_SetBDecodeNum(Mpeg4Context* ctx, int32_t n) {
  if (!ctx) return 0;
  // Negative counts are stored as 0; creation starts with 2.
  ctx->bDecodeNum = n < 0 ? 0 : n;
  return 1;
}

int32_t MPEG4_SetWatermarkDetect(Mpeg4Context* ctx, int32_t on) {
  if (!ctx) return 0;
  ctx->watermarkDetect = on;
  return 1;
}

}  // namespace nqmvr
