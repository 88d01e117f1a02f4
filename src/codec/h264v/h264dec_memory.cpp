// The decoder's context set-up and the carving of the caller's block: every
// array in a fixed order, each on a 64-byte boundary.
#include <cstring>

#include "codec/h264v/h264dec_internal.h"
#include "codec/h264v/h264v_log.h"
#include "common/cpu_level.h"

namespace nqmvr::h264v {

void H264Dec_SetupContext(H264DecContext* ctx, const H264DecParam* param) {
  ctx->picType = PIC_I;
  ctx->width = param->width;
  ctx->height = param->height;
  ctx->interlaced = param->interlaced;
  // Computed in 64 bits; sizes that don't fit an int make the carving fail.
  uint64_t w = (uint64_t(param->width) + 15) & ~uint64_t(15);
  uint64_t h = (uint64_t(param->height) + 15) & ~uint64_t(15);
  if (ctx->interlaced) h >>= 1;
  ctx->codedWidth = w <= 0x7FFF0000u ? int32_t(w) : -1;
  ctx->codedHeight = h <= 0x7FFF0000u ? int32_t(h) : -1;
  ctx->watermarkDetect = param->watermarkDetect;
  ctx->bDecodeNum = 2;
  ctx->deblockB = param->deblockB;
  ctx->postFilter = param->flags & 1;
  ctx->syntax90 = 0;
  ctx->syntaxVersion = 20;
  ctx->bottomField = 0;
  ctx->singleField = 0;
  ctx->keepSingleField = 0;
  ctx->routines = &H264_routinesFor(CpuFeatures());
}

uint8_t* H264_arena_alloc(H264DecContext* ctx, uint64_t size) {
  if (!ctx->memBase) return nullptr;
  uint64_t rounded = (size + 63) & ~uint64_t(63);
  uint64_t used = uint64_t(ctx->memUsed) + rounded;
  uint32_t old = ctx->memUsed;
  ctx->memUsed = used > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(used);
  if (used >= ctx->memSize) return nullptr;
  return reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(ctx->memBase) + old);
}

namespace {
template <typename T>
bool Carve(H264DecContext* ctx, T*& out, uint64_t size) {
  out = reinterpret_cast<T*>(H264_arena_alloc(ctx, size));
  return out != nullptr;
}
}  // namespace

int32_t H264_init_buffers(H264DecContext* ctx) {
  if (ctx->codedWidth <= 0 || ctx->codedHeight <= 0) return 0;
  const uint64_t W = uint64_t(ctx->codedWidth);
  const uint64_t H = uint64_t(ctx->codedHeight);
  const uint64_t Hf = ctx->interlaced ? 2 * H : H;
  const uint64_t mbs = (W / 16) * (H / 16);

  const uint64_t nnzBytes = (W / 16) * NNZ_PER_MB + NNZ_PER_MB;
  if (!Carve(ctx, ctx->nnzAbove, nnzBytes) || !Carve(ctx, ctx->nnzCur, nnzBytes)) return 0;
  ctx->nnzAbove += NNZ_PER_MB;
  ctx->nnzCur += NNZ_PER_MB;

  if (!Carve(ctx, ctx->mbInfo, mbs * 4) || !Carve(ctx, ctx->intraModes, mbs * 16) ||
      !Carve(ctx, ctx->refIdxFwd, mbs) || !Carve(ctx, ctx->refIdxBwd, mbs) ||
      !Carve(ctx, ctx->directMvFwd, mbs * 4) || !Carve(ctx, ctx->directMvBwd, mbs * 4) ||
      !Carve(ctx, ctx->mvFwd, mbs * 4) || !Carve(ctx, ctx->mvBwd, mbs * 4))
    return 0;

  static constexpr uint8_t kTzBits[15] = {9, 6, 6, 5, 5, 6, 6, 6, 6, 5, 4, 4, 3, 2, 1};
  for (int t = 0; t < 15; ++t)
    if (!Carve(ctx, ctx->totalZerosTables[t], uint64_t(2) << kTzBits[t])) return 0;
  if (!Carve(ctx, ctx->vlcMem, VLC_POOL_BYTES)) return 0;

  const uint64_t lumaRef = (W + 64) * (H + 64);
  for (int s = 0; s < (ctx->interlaced ? 2 : 1); ++s) {
    RefPictureSet* r = &ctx->refSet[s];
    if (!Carve(ctx, r->mv, mbs * 4) || !Carve(ctx, r->refIdx, mbs) ||
        !Carve(ctx, r->olderY, lumaRef) || !Carve(ctx, r->newerY, lumaRef) ||
        !Carve(ctx, r->olderC1, lumaRef / 4) || !Carve(ctx, r->olderC2, lumaRef / 4) ||
        !Carve(ctx, r->newerC1, lumaRef / 4) || !Carve(ctx, r->newerC2, lumaRef / 4) ||
        !Carve(ctx, r->postPrev, W * H) ||
        !Carve(ctx, r->postMap, 2 * (H / 4 + 2) * (W / 4 + 2)))
      return 0;
  }

  if (!Carve(ctx, ctx->watermarkBuf, 4 * (W * Hf / 256))) return 0;

  if (W != ctx->width || Hf != ctx->height) {
    if (!Carve(ctx, ctx->cropY, W * Hf) || !Carve(ctx, ctx->cropC1, W * Hf / 4) ||
        !Carve(ctx, ctx->cropC2, W * Hf / 4))
      return 0;
  }
  H264_printf("H264_init_buffers: alloc %d memory\n", int(ctx->memUsed));
  return 1;
}

}  // namespace nqmvr::h264v
