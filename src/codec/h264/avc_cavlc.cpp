// Decoder A's CAVLC residual: coefficient tokens through two-level tables
// built at creation, levels, total_zeros and run_before, the intra 16x16 DC
// transform and dequantisation, and the coefficient counts that give the
// next blocks their context.
#include <cstring>

#include "codec/h264/avc_internal.h"
#include "codec/shared/h264_cavlc_codes.h"
#include "codec/shared/h264_cavlc_reading.h"

namespace nqmvr {
namespace {

using namespace h264k::cavlc;

constexpr int32_t kVlcBlockEntries = 256;
constexpr int32_t kVlcBlocks = int32_t(kAvcVlcPoolBytes / (4 * kVlcBlockEntries));

// Scan orders in the block's column-major numbering (row y, column x at 4x + y).
constexpr uint8_t kZigzag[16] = {0, 4, 1, 2, 5, 8, 12, 9, 6, 3, 7, 10, 13, 14, 11, 15};
constexpr uint8_t kFieldScan[16] = {0, 1, 4, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

// Reserves 2^bits entries of `table`, growing it by 256-entry blocks of the
// pool; answers the first entry's index or -1.
int32_t avc_vlc_grow(AvcContext* ctx, AvcVlcTable* table, int32_t* blocksUsed, int32_t bits) {
  const int32_t n = 1 << bits;
  if (table->allocated == 0) {
    if (*blocksUsed >= kVlcBlocks) return -1;
    table->entries =
        reinterpret_cast<int16_t(*)[2]>(ctx->vlcMem) + kVlcBlockEntries * *blocksUsed;
    ++*blocksUsed;
    table->allocated = kVlcBlockEntries;
  }
  const int32_t start = table->used;
  table->used += n;
  while (table->used > table->allocated) {
    if (*blocksUsed >= kVlcBlocks) return -1;
    ++*blocksUsed;
    table->allocated += kVlcBlockEntries;
  }
  return start;
}

// One level indexed by `bits` bits, for the codes that start with `prefix`
// (prefixLength bits). Answers the level's first entry or -1.
int32_t avc_build_vlc_level(AvcContext* ctx, AvcVlcTable* table, int32_t* blocksUsed,
                            const VlcCode* codes, int32_t count, int32_t bits, uint32_t prefix,
                            int32_t prefixLength) {
  const int32_t start = avc_vlc_grow(ctx, table, blocksUsed, bits);
  if (start < 0) return -1;
  const int32_t size = 1 << bits;
  for (int32_t i = 0; i < size; ++i) {
    table->entries[start + i][0] = -1;  // no code
    table->entries[start + i][1] = 0;
  }
  for (int32_t v = 0; v < count; ++v) {
    const int32_t n = codes[v].length;
    if (n <= prefixLength) continue;
    if ((uint32_t(codes[v].code) >> (n - prefixLength)) != prefix) continue;
    const int32_t rest = n - prefixLength;
    const uint32_t restBits = codes[v].code & ((1u << rest) - 1);
    if (rest <= bits) {
      const int32_t first = int32_t(restBits << (bits - rest));
      for (int32_t j = 0; j < (1 << (bits - rest)); ++j) {
        int16_t* e = table->entries[start + first + j];
        if (e[0] != -1 || e[1] != 0) return -1;  // two codes on one entry
        e[0] = int16_t(v);
        e[1] = int16_t(rest);
      }
    } else {
      int16_t* e = table->entries[start + int32_t(restBits >> (rest - bits))];
      if (e[1] > 0 || (e[1] == 0 && e[0] != -1)) return -1;
      const int32_t need = rest - bits;
      e[0] = -2;  // link, filled below
      if (-e[1] < need) e[1] = int16_t(-need);
    }
  }
  for (int32_t j = 0; j < size; ++j) {
    int16_t* e = table->entries[start + j];
    if (e[1] >= 0) continue;
    const int32_t k = -e[1] > 8 ? 8 : -e[1];
    const int32_t sub = avc_build_vlc_level(ctx, table, blocksUsed, codes, count, k,
                                            (prefix << bits) | uint32_t(j), prefixLength + bits);
    if (sub < 0) return -1;
    e = table->entries[start + j];
    e[0] = int16_t(sub);
    e[1] = int16_t(-k);
  }
  return start;
}

void avc_build_total_zeros(AvcContext* ctx) {
  for (int t = 1; t <= 15; ++t) {
    const int32_t k = t == 1 ? 9 : kTotalZerosBits[t - 1];
    uint8_t* out = ctx->totalZerosTables[t - 1];
    for (int32_t i = 0; i < (1 << k); ++i) {
      out[2 * i] = 0;  // no code
      out[2 * i + 1] = 0;
      for (int32_t v = 0; v <= 16 - t; ++v) {
        const VlcCode c = kTotalZerosCodes[t - 1][v];
        if (c.length == 0 || c.length > k) continue;
        if ((uint32_t(i) >> (k - c.length)) == c.code) {
          out[2 * i] = c.length;
          out[2 * i + 1] = uint8_t(v);
          break;
        }
      }
    }
  }
}

// nC from the counts of the left and upper blocks (0x80: outside).
inline int32_t avc_nc(int8_t a, int8_t b) {
  const int32_t s = int32_t(a) + int32_t(b);
  return (s <= 0 ? s : (s + 1) >> 1) & 0x7F;
}

// One block of up to maxNumCoeff coefficients (16, 15 starting at the
// second scan entry, or 4 for chroma DC, which `out` receives at out[16k]),
// every code through the look-ahead `bits` (one for the whole residual of
// a macroblock, so its window stays in registers from block to block).
// *count receives TotalCoeff (0 on failure). 1 or 0; any code without its
// meaning fails the block. Inline where the residual reads its common
// blocks, with maxNumCoeff (and nC's sign) known there; `scan` is the
// frame or field scan.
[[gnu::always_inline]] inline int ReadBlock(AvcContext* ctx, LookAhead& bits,
                                            const uint8_t* scan, int32_t maxNumCoeff, int32_t nC,
                                            int16_t* out, int32_t* count) {
  *count = 0;
  uint32_t length = 0;
  int32_t token;
  if (nC < 0) {
    token = DecodeChromaDcToken(uint32_t(bits.Next(8) >> 32), &length);
  } else {
    const int32_t which = nC < 2 ? 0 : (nC < 4 ? 1 : (nC < 8 ? 2 : 3));
    token = DecodeCoeffToken(uint32_t(bits.Next(16) >> 32), ctx->coeffTokenTables[which].entries,
                             &length);
  }
  if (token < 0) return 0;
  bits.Take(length);
  const int32_t total = token >> 2, trailingOnes = token & 3;
  if (total > maxNumCoeff) return 0;
  if (total == 0) return 1;
  int32_t levels[16];
  if (!ReadLevels(bits, total, trailingOnes, levels)) return 0;
  int32_t zeros = 0;
  if (total < maxNumCoeff) {
    zeros = nC < 0 ? DecodeChromaDcTotalZeros(uint32_t(bits.Next(3) >> 32), total, &length)
                   : DecodeTotalZeros(uint32_t(bits.Next(9) >> 32), ctx->totalZerosTables, total,
                                      &length);
    if (length == 0) return 0;
    bits.Take(length);
  }
  // The highest coefficient sits at TotalCoeff + total_zeros - 1: beyond
  // the block the stream is broken.
  if (total + zeros > maxNumCoeff) return 0;
  // Each level goes to its place as the run in front of it is read; once
  // no zeros are left the rest follow one after another. A failed block
  // leaves stray levels in `out`, which the caller then drops with the
  // macroblock.
  const uint8_t* at = scan + (maxNumCoeff == 15 ? 1 : 0);
  auto put = [&](int32_t p, int32_t level) {
    if (maxNumCoeff == 4)
      out[16 * p] = int16_t(level);
    else
      out[at[p]] = int16_t(level);
  };
  int32_t pos = total + zeros - 1;
  int32_t left = zeros;
  int32_t i = 0;
  for (; i < total - 1 && left > 0; ++i) {
    put(pos, levels[i]);
    const int32_t run = DecodeRunBefore(uint32_t(bits.Next(11) >> 32), left, &length);
    bits.Take(length);
    if (run > left) return 0;
    left -= run;
    pos -= 1 + run;
  }
  for (; i < total; ++i) put(pos--, levels[i]);
  *count = total;
  return 1;
}

// The blocks of intra 16x16 macroblocks, out of line.
[[gnu::noinline]] int ReadBlockOutOfLine(AvcContext* ctx, LookAhead& bits, const uint8_t* scan,
                                         int32_t maxNumCoeff, int32_t nC, int16_t* out,
                                         int32_t* count) {
  return ReadBlock(ctx, bits, scan, maxNumCoeff, nC, out, count);
}

}  // namespace

int avc_read_block(AvcContext* ctx, int32_t maxNumCoeff, int32_t nC, int16_t* out,
                   int32_t* count) {
  LookAhead bits(&ctx->bits);
  return ReadBlock(ctx, bits, ctx->interlaced ? kFieldScan : kZigzag, maxNumCoeff, nC, out,
                   count);
}

int avc_build_vlc_tables(AvcContext* ctx) {
  int32_t blocksUsed = 0;
  for (int t = 0; t < 4; ++t) {
    AvcVlcTable* table = &ctx->coeffTokenTables[t];
    *table = AvcVlcTable{};
    table->rootBits = 8;
    if (avc_build_vlc_level(ctx, table, &blocksUsed, kCoeffTokenCodes[t].data(), 68, 8, 0, 0) < 0)
      return -1;
  }
  avc_build_total_zeros(ctx);
  return 0;
}

int avc_read_residual(AvcContext* ctx, int16_t* coeffs) {
  int8_t* cur = ctx->nnzCur + ctx->nnzOffset;
  const int8_t* left = cur - 24;
  const int8_t* above = ctx->nnzAbove + ctx->nnzOffset;
  // Count of luma block (bx, by) of the left, upper or current macroblock.
  auto lumaNc = [&](int bx, int by) {
    const int8_t a = bx ? cur[4 * by + bx - 1] : left[4 * by + 3];
    const int8_t b = by ? cur[4 * (by - 1) + bx] : above[12 + bx];
    return avc_nc(a, b);
  };
  int ok = 1;
  int32_t n;
  LookAhead bits(&ctx->bits);
  const uint8_t* scan = ctx->interlaced ? kFieldScan : kZigzag;
  const uint16_t type = *ctx->curMbInfo;
  const int32_t cbp = ctx->cbp;
  static constexpr uint8_t kBlockOfIndex[16] = {0, 1, 4, 5, 2, 3, 6, 7,
                                                8, 9, 12, 13, 10, 11, 14, 15};
  if (type == AVC_MB_I16X16) {
    int16_t dc[16] = {};
    ok &= ReadBlockOutOfLine(ctx, bits, scan, 16, lumaNc(0, 0), dc, &n);
    // dc holds the 16 DC levels in scan order positions of one 4x4 block.
    int32_t f[16];
    for (int i = 0; i < 16; ++i) f[i] = dc[i];  // f[4x + y]
    int32_t t[16];
    for (int y = 0; y < 4; ++y) {  // along x
      const int32_t a = f[y], b = f[4 + y], c = f[8 + y], d = f[12 + y];
      t[y] = a + b + c + d;
      t[4 + y] = a + b - c - d;
      t[8 + y] = a - b - c + d;
      t[12 + y] = a - b + c - d;
    }
    const int32_t d0 = ctx->lumaDequant[0];
    for (int x = 0; x < 4; ++x) {  // along y
      const int32_t a = t[4 * x], b = t[4 * x + 1], c = t[4 * x + 2], d = t[4 * x + 3];
      const int32_t r[4] = {a + b + c + d, a + b - c - d, a - b - c + d, a - b + c - d};
      for (int y = 0; y < 4; ++y)
        coeffs[16 * (4 * y + x)] = int16_t((r[y] * d0 + 2) >> 2);
    }
    if (cbp & 15) {
      for (int idx = 0; idx < 16; ++idx) {
        const int b = kBlockOfIndex[idx];
        const int bx = b & 3, by = b >> 2;
        ok &= ReadBlockOutOfLine(ctx, bits, scan, 15, lumaNc(bx, by), coeffs + 16 * b, &n);
        cur[b] = int8_t(n);
      }
      for (int b = 0; b < 16; ++b)
        for (int i = 1; i < 16; ++i)
          coeffs[16 * b + i] = int16_t(coeffs[16 * b + i] * ctx->lumaDequant[i & 7]);
    }
  } else {
    // An 8x8 quadrant without coded blocks costs one test: its counts
    // stay the zeros the row was cleared to.
    for (int q = 0; q < 4; ++q) {
      if (!(cbp & (1 << q))) continue;
      for (int k = 0; k < 4; ++k) {
        const int b = kBlockOfIndex[4 * q + k];
        const int bx = b & 3, by = b >> 2;
        ok &= ReadBlock(ctx, bits, scan, 16, lumaNc(bx, by), coeffs + 16 * b, &n);
        cur[b] = int8_t(n);
      }
    }
  }
  if (cbp >= 16)
    for (int c = 0; c < 2; ++c) ok &= ReadBlock(ctx, bits, scan, 4, -1, coeffs + 256 + 64 * c, &n);
  if (cbp >= 32) {
    for (int c = 0; c < 2; ++c)
      for (int b = 0; b < 4; ++b) {
        const int bx = b & 1, by = b >> 1;
        const int e = 16 + 4 * c;
        const int8_t a = bx ? cur[e + b - 1] : left[e + b + 1];
        const int8_t u = by ? cur[e + b - 2] : above[e + b + 2];
        ok &= ReadBlock(ctx, bits, scan, 15, avc_nc(a, u), coeffs + 256 + 64 * c + 16 * b, &n);
        cur[e + b] = int8_t(n);
      }
  }
  return ok;
}

}  // namespace nqmvr
