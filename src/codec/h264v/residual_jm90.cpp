// Syntax "90" residual: CAVLC blocks of luma (4x4, intra 16x16 DC and AC)
// and chroma (DC, AC) with their non-zero counts.
#include "codec/h264v/cavlc_tables.h"
#include "codec/h264v/h264dec_internal.h"
#include "codec/h264v/h264v_log.h"
#include "codec/shared/h264_cavlc_reading.h"
#include "common/bit_reader.h"

namespace nqmvr::h264v {

namespace {

// Scan position -> coefficient index (4 * column + row).
constexpr uint8_t kZigZag[16] = {0, 4, 1, 2, 5, 8, 12, 9, 6, 3, 7, 10, 13, 14, 11, 15};
constexpr uint8_t kFieldScan[16] = {0, 1, 4, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

// Raster number of the luma 4x4 block of coding order b.
constexpr uint8_t kBlockRaster[16] = {0, 1, 4, 5, 2, 3, 6, 7, 8, 9, 12, 13, 10, 11, 14, 15};

int32_t PredictNC(int32_t nA, int32_t nB) {
  int32_t s = nA + nB;
  if (s > 0) s = (s + 1) / 2;
  return s & 127;
}

using h264k::cavlc::LookAhead;
using h264k::cavlc::ReadRuns;
// A level prefix without a code reads as the longest one (ReadLevels
// answers false) and decoding goes on.
using h264k::cavlc::ReadLevels;

}  // namespace

// One CAVLC block of up to maxCoeff coefficients placed from scan position
// first (0, or 1 for AC blocks). Answers TotalCoeff, or -1.
int32_t H264_readBlock4x4(H264DecContext* ctx, int16_t* block, int32_t nC, int32_t maxCoeff,
                          int32_t first) {
  // The whole block through one look-ahead: the token takes at most 16
  // bits, total_zeros 9.
  LookAhead bits(&ctx->bits);
  const VlcTable* table = &ctx->coeffTokenTables[nC < 2 ? 0 : nC < 4 ? 1 : nC < 8 ? 2 : 3];
  uint32_t length = 0;
  int32_t symbol = H264_decodeCoeffToken(uint32_t(bits.Next(16) >> 32), table, &length);
  bits.Take(length);
  int32_t total = symbol < 0 ? -1 : symbol >> 2;
  if (total < 0 || total > maxCoeff) {
    H264_printf("CAVLD: read luma coefftoken error!\n");
    return -1;
  }
  if (total == 0) return 0;
  int32_t trailing = symbol & 3;
  int32_t levels[16];
  int32_t runs[16];
  ReadLevels(bits, total, trailing, levels);
  int32_t zeros = 0;
  if (total < maxCoeff) {
    zeros = H264_decodeTotalZeros(uint32_t(bits.Next(9) >> 32), ctx, total, &length);
    bits.Take(length);
  }
  // A total_zeros that would place coefficients past the block is corrupt.
  if (total + zeros > maxCoeff || !ReadRuns(bits, total, zeros, runs)) {
    H264_printf("CAVLD: read luma run_before error!\n");
    return -1;
  }
  const uint8_t* scan = ctx->interlaced ? kFieldScan : kZigZag;
  int32_t pos = first + total + zeros - 1;
  for (int32_t i = 0; i < total; ++i) {
    block[scan[pos]] = int16_t(levels[i]);
    pos -= 1 + runs[i];
  }
  return total;
}

namespace {

// Chroma DC of one plane into coefficient 0 of its four blocks.
bool ReadChromaDC(H264DecContext* ctx, int16_t* blocks) {
  MsbBitReader* br = &ctx->bits;
  int32_t symbol = H264_readChromaDcCoeffToken(br);
  if (symbol < 0) return false;
  int32_t total = symbol >> 2;
  if (total == 0) return true;
  int32_t trailing = symbol & 3;
  int32_t levels[4];
  int32_t runs[4];
  LookAhead bits(br);
  ReadLevels(bits, total, trailing, levels);
  int32_t zeros = 0;
  if (total < 4) {
    uint32_t length = 0;
    zeros = h264k::cavlc::DecodeChromaDcTotalZeros(uint32_t(bits.Next(3) >> 32), total, &length);
    bits.Take(length);
  }
  if (total + zeros > 4 || !ReadRuns(bits, total, zeros, runs)) {
    H264_printf("CAVLD: read chroma run_before error!\n");
    return false;
  }
  int32_t pos = total + zeros - 1;
  for (int32_t i = 0; i < total; ++i) {
    blocks[16 * pos] = int16_t(levels[i]);
    pos -= 1 + runs[i];
  }
  return true;
}

// Inverse Hadamard of the intra 16x16 DC block, scaled, into coefficient 0
// of each luma block.
void TransformLumaDC(const int16_t* dc, int16_t* coeffs, int32_t d) {
  // Rows of the transform: + + + +, + + - -, + - - +, + - + -.
  auto butterfly = [](int32_t c0, int32_t c1, int32_t c2, int32_t c3, int32_t* out) {
    int32_t a = c0 + c1, b = c0 - c1, c = c2 + c3, e = c2 - c3;
    out[0] = a + c;
    out[1] = a - c;
    out[2] = b - e;
    out[3] = b + e;
  };
  // dc[4u + v]: horizontal frequency u, vertical v. First along u.
  int32_t t[4][4];  // t[x][v]
  for (int32_t v = 0; v < 4; ++v) {
    int32_t out[4];
    butterfly(dc[v], dc[4 + v], dc[8 + v], dc[12 + v], out);
    for (int32_t x = 0; x < 4; ++x) t[x][v] = out[x];
  }
  for (int32_t x = 0; x < 4; ++x) {
    int32_t f[4];
    butterfly(t[x][0], t[x][1], t[x][2], t[x][3], f);
    for (int32_t y = 0; y < 4; ++y) coeffs[16 * (4 * y + x)] = int16_t((f[y] * d + 2) >> 2);
  }
}

void ScaleIntra16x16AC(int16_t* block, const int16_t* dequant) {
  for (int32_t k = 1; k < 16; ++k)
    if (block[k]) block[k] = int16_t(block[k] * dequant[4 * ((k / 4) % 2) + (k % 4)]);
}

}  // namespace

int32_t H264_JM90_readCoeffsFromNAL(H264DecContext* ctx, int16_t* coeffs) {
  int8_t* cur = ctx->nnzCur + ctx->nnzOffset;
  const int8_t* left = cur - NNZ_PER_MB;
  const int8_t* up = ctx->nnzAbove + ctx->nnzOffset;
  MbInfo* mb = ctx->curMbInfo;
  const int32_t cbp = ctx->cbp;
  bool ok = true;

  auto lumaNC = [&](int32_t r) {
    int32_t x = r & 3, y = r >> 2;
    int32_t nA = x > 0 ? cur[r - 1] : left[r + 3];
    int32_t nB = y > 0 ? cur[r - 4] : up[r + 12];
    return PredictNC(nA, nB);
  };
  auto readLuma = [&](int32_t r, int32_t maxCoeff, int32_t first) {
    int32_t n = H264_readBlock4x4(ctx, coeffs + 16 * r, lumaNC(r), maxCoeff, first);
    if (n < 0) {
      ok = false;
      n = 0;
    }
    cur[r] = int8_t(n);
    if (n > 0) mb->codedBlocks = uint16_t(mb->codedBlocks | (1u << r));
  };

  if (mb->mbType == MB_TYPE_INTRA16X16) {
    alignas(16) int16_t dc[16] = {};
    if (H264_readBlock4x4(ctx, dc, lumaNC(0), 16, 0) < 0) ok = false;
    TransformLumaDC(dc, coeffs, ctx->lumaDequant[0]);
    if (cbp & 15) {
      for (int32_t b = 0; b < 16; ++b) {
        int32_t r = kBlockRaster[b];
        readLuma(r, 15, 1);
        ScaleIntra16x16AC(coeffs + 16 * r, ctx->lumaDequant);
      }
    }
  } else {
    for (int32_t b = 0; b < 16; ++b)
      if (cbp & (1 << (b >> 2))) readLuma(kBlockRaster[b], 16, 0);
  }

  if (cbp >= 16) {
    if (!ReadChromaDC(ctx, coeffs + 256)) ok = false;
    if (!ReadChromaDC(ctx, coeffs + 320)) ok = false;
  }
  if (cbp >= 32) {
    for (int32_t plane = 0; plane < 2; ++plane) {
      const int32_t base = 16 + 4 * plane;
      for (int32_t i = 0; i < 4; ++i) {
        int32_t x = i & 1, y = i >> 1;
        int32_t nA = x > 0 ? cur[base + i - 1] : left[base + i + 1];
        int32_t nB = y > 0 ? cur[base + i - 2] : up[base + i + 2];
        int32_t n = H264_readBlock4x4(ctx, coeffs + 256 + 64 * plane + 16 * i, PredictNC(nA, nB),
                                      15, 1);
        if (n < 0) {
          ok = false;
          n = 0;
        }
        cur[base + i] = int8_t(n);
      }
    }
  }
  return ok ? 1 : -1;
}

}  // namespace nqmvr::h264v
