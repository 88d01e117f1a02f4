// The decoder's context set-up and the carving of the caller's block: every
// array in a fixed order, each on a 64-byte boundary.
#include <cstring>

#include "codec/h264v/h264dec_internal.h"
#include "codec/h264v/h264v_log.h"
#include "codec/shared/h264_cavlc_codes.h"
#include "common/arena.h"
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

Arena H264_blockArena(uint8_t* memory, uint32_t memSize) {
  return Arena::EndingBelow(memory, memSize);
}

bool H264_carveBuffers(H264DecContext* ctx, Arena& arena) {
  if (ctx->codedWidth <= 0 || ctx->codedHeight <= 0) return false;
  const uint64_t W = uint64_t(ctx->codedWidth);
  const uint64_t H = uint64_t(ctx->codedHeight);
  const uint64_t Hf = ctx->interlaced ? 2 * H : H;
  const uint64_t mbs = (W / 16) * (H / 16);

  const uint64_t nnzBytes = (W / 16) * NNZ_PER_MB + NNZ_PER_MB;
  ctx->nnzAbove = arena.carve<int8_t>(nnzBytes);
  ctx->nnzCur = arena.carve<int8_t>(nnzBytes);

  ctx->mbInfo = arena.carve<MbInfo>(mbs * 4);
  ctx->intraModes = arena.carve<int8_t>(mbs * 16);
  ctx->refIdxFwd = arena.carve<int8_t>(mbs);
  ctx->refIdxBwd = arena.carve<int8_t>(mbs);
  ctx->directMvFwd = arena.carve<MotionVector>(mbs * 4);
  ctx->directMvBwd = arena.carve<MotionVector>(mbs * 4);
  ctx->mvFwd = arena.carve<MotionVector>(mbs * 4);
  ctx->mvBwd = arena.carve<MotionVector>(mbs * 4);

  for (int t = 0; t < 15; ++t)
    ctx->totalZerosTables[t] = arena.carve(uint64_t(2) << h264k::cavlc::kTotalZerosBits[t]);
  ctx->vlcMem = arena.carve(VLC_POOL_BYTES);

  const uint64_t lumaRef = (W + 64) * (H + 64);
  for (int s = 0; s < (ctx->interlaced ? 2 : 1); ++s) {
    RefPictureSet* r = &ctx->refSet[s];
    r->mv = arena.carve<MotionVector>(mbs * 4);
    r->refIdx = arena.carve<int8_t>(mbs);
    r->olderY = arena.carve(lumaRef);
    r->newerY = arena.carve(lumaRef);
    r->olderC1 = arena.carve(lumaRef / 4);
    r->olderC2 = arena.carve(lumaRef / 4);
    r->newerC1 = arena.carve(lumaRef / 4);
    r->newerC2 = arena.carve(lumaRef / 4);
    r->postPrev = arena.carve(W * H);
    r->postMap = arena.carve<uint16_t>(2 * (H / 4 + 2) * (W / 4 + 2));
  }

  ctx->watermarkBuf = arena.carve(4 * (W * Hf / 256));

  if (W != ctx->width || Hf != ctx->height) {
    ctx->cropY = arena.carve(W * Hf);
    ctx->cropC1 = arena.carve(W * Hf / 4);
    ctx->cropC2 = arena.carve(W * Hf / 4);
  }
  return true;
}

int32_t H264_init_buffers(H264DecContext* ctx, Arena& arena) {
  if (!H264_carveBuffers(ctx, arena) || !arena.fits()) return 0;
  ctx->nnzAbove += NNZ_PER_MB;
  ctx->nnzCur += NNZ_PER_MB;
  ctx->memUsed = uint32_t(arena.used());
  H264_printf("H264_init_buffers: alloc %d memory\n", int(ctx->memUsed));
  return 1;
}

}  // namespace nqmvr::h264v
