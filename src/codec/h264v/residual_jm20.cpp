// Syntax "20" residual: run-level scans of the luma 4x4 and 8x8 blocks and
// of the chroma DC and AC blocks, and the watermark bytes hidden in the
// chroma AC levels.
#include "codec/h264v/macroblock_jm20.h"
#include "common/bit_reader.h"

namespace nqmvr::h264v {

namespace {

constexpr uint32_t FLAG_8X8 = 0x08;
constexpr int32_t kChromaOffset = 256;  // Cb blocks, then Cr blocks at 320

// Quadrant q's four 4x4 blocks in raster order of the macroblock.
constexpr int32_t QuadrantBlock(int32_t q, int32_t i) {
  return 8 * (q >> 1) + 2 * (q & 1) + 4 * (i >> 1) + (i & 1);
}

// Positions of the chroma DC scan: coefficient 0 of each block of a plane.
constexpr uint8_t kChromaDcScan[4] = {0, 16, 32, 48};

}  // namespace

int32_t H264_JM20_readScan(MsbBitReader* br, RunLevelCode code, int16_t* block, const uint8_t* scan,
                           int32_t prev, int32_t modulo, int32_t maxLevels) {
  int32_t placed = 0;
  for (;;) {
    const RunLevel rl = H264_runLevelFromCode(code, H264_readCodeInfo(br));
    if (rl.level == 0 || placed == maxLevels) break;
    prev = int32_t((int64_t(prev) + rl.run + 1) % modulo);
    block[scan[prev]] = int16_t(uint16_t(uint32_t(rl.level)));
    ++placed;
  }
  return placed;
}

int32_t H264_JM20_readDoubleScanQuadrant(MsbBitReader* br, int16_t* block) {
  int32_t n = H264_JM20_readScan(br, RunLevelCode::kIntra, block, kJm20DoubleScan4x4, -1, 16, 8);
  n += H264_JM20_readScan(br, RunLevelCode::kIntra, block, kJm20DoubleScan4x4, 7, 16, 8);
  return n;
}

void H264_JM20_readLuma4x4(H264DecContext* ctx, int16_t* coeffs) {
  MbInfo* mb = ctx->curMbInfo;
  const bool doubleScan = mb->mbType == MB_TYPE_INTRA4X4 && ctx->qp <= 23;
  for (int32_t q = 0; q < 4; ++q) {
    if (!(ctx->cbp & (1 << q))) continue;
    for (int32_t i = 0; i < 4; ++i) {
      const int32_t k = QuadrantBlock(q, i);
      int16_t* block = coeffs + 16 * k;
      const int32_t n =
          doubleScan ? H264_JM20_readDoubleScanQuadrant(&ctx->bits, block)
                     : H264_JM20_readScan(&ctx->bits, RunLevelCode::kInter, block, kJm20Zigzag4x4, -1, 16, 16);
      if (n > 0) mb->codedBlocks = uint16_t(mb->codedBlocks | (1u << k));
    }
  }
}

void H264_JM20_readLuma8x8(H264DecContext* ctx, int16_t* coeffs) {
  MbInfo* mb = ctx->curMbInfo;
  const bool doubleScan = mb->mbType == MB_TYPE_INTRA4X4 && ctx->qp < 24;
  for (int32_t q = 0; q < 4; ++q) {
    if (!(ctx->cbp & (1 << q))) continue;
    int16_t* block = coeffs + 64 * q;
    for (int32_t s = 0; s < 4; ++s) {
      if (doubleScan) {
        const uint8_t* scan = kJm20DoubleScan8x8[s];
        H264_JM20_readScan(&ctx->bits, RunLevelCode::kIntra, block, scan, -1, 8, 8);
        H264_JM20_readScan(&ctx->bits, RunLevelCode::kIntra, block, scan, 7, 16, 8);
      } else {
        H264_JM20_readScan(&ctx->bits, RunLevelCode::kInter, block, kJm20Zigzag8x8Sub[s].data(), -1,
                           16, 16);
      }
    }
    if (!doubleScan)
      for (int32_t i = 0; i < 4; ++i) mb->codedBlocks = uint16_t(mb->codedBlocks | (1u << QuadrantBlock(q, i)));
  }
}

void H264_JM20_readChromaDC(H264DecContext* ctx, int16_t* coeffs) {
  for (int32_t plane = 0; plane < 2; ++plane)
    H264_JM20_readScan(&ctx->bits, RunLevelCode::kChromaDc, coeffs + kChromaOffset + 64 * plane,
                       kChromaDcScan, -1, 4, 4);
}

void H264_JM20_readChromaAC(H264DecContext* ctx, int16_t* coeffs) {
  for (int32_t b = 0; b < 8; ++b)
    H264_JM20_readScan(&ctx->bits, RunLevelCode::kInter, coeffs + kChromaOffset + 16 * b,
                       kJm20Zigzag4x4, 0, 16, 15);
}

uint32_t H264_watermarkCapacity(const H264DecContext* ctx) {
  const uint64_t frameRows = uint64_t(ctx->codedHeight) * (ctx->interlaced ? 2 : 1);
  return uint32_t(4 * (uint64_t(ctx->codedWidth) * frameRows / 256));
}

void H264_extractWatermark(H264DecContext* ctx, const int16_t* coeffs) {
  // A stream can't hold more macroblocks per group than the buffer was
  // sized for, but the bound is kept here rather than trusted.
  if (ctx->watermarkLen < 0 || uint32_t(ctx->watermarkLen) + 4 > H264_watermarkCapacity(ctx)) return;
  uint8_t* out = ctx->watermarkBuf + ctx->watermarkLen;
  for (int32_t k = 0; k < 4; ++k) {
    uint32_t nibble[2] = {0, 0};
    for (int32_t j = 0; j < 2; ++j) {
      const int16_t* block = coeffs + kChromaOffset + 16 * (2 * k + j);
      for (uint32_t i = 1; i < 16; ++i)
        if (block[i] & 1) nibble[j] ^= i;
    }
    out[k] = uint8_t(nibble[0] | (nibble[1] << 4));
  }
  ctx->watermarkLen += 4;
}

void H264_JM20_readCoeffs(H264DecContext* ctx, int16_t* coeffs) {
  if (ctx->cbp & 15) {
    if (ctx->encoderFlags & FLAG_8X8)
      H264_JM20_readLuma8x8(ctx, coeffs);
    else
      H264_JM20_readLuma4x4(ctx, coeffs);
  }
  if (ctx->cbp >= 16) H264_JM20_readChromaDC(ctx, coeffs);
  if (ctx->cbp >= 32) {
    H264_JM20_readChromaAC(ctx, coeffs);
    if (ctx->watermarkDetect && ctx->picType != PIC_B) H264_extractWatermark(ctx, coeffs);
  }
}

}  // namespace nqmvr::h264v
