// Decoder A's CAVLC residual: coefficient tokens through two-level tables
// built at creation, levels, total_zeros and run_before, the intra 16x16 DC
// transform and dequantisation, and the coefficient counts that give the
// next blocks their context.
#include <cstring>

#include "codec/h264/avc_internal.h"
#include "codec/shared/h264_cavlc_codes.h"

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
    table->entries = reinterpret_cast<int16_t*>(ctx->vlcMem) + 2 * kVlcBlockEntries * *blocksUsed;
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
    table->entries[2 * (start + i)] = -1;  // no code
    table->entries[2 * (start + i) + 1] = 0;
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
        int16_t* e = table->entries + 2 * (start + first + j);
        if (e[0] != -1 || e[1] != 0) return -1;  // two codes on one entry
        e[0] = int16_t(v);
        e[1] = int16_t(rest);
      }
    } else {
      int16_t* e = table->entries + 2 * (start + int32_t(restBits >> (rest - bits)));
      if (e[1] > 0 || (e[1] == 0 && e[0] != -1)) return -1;
      const int32_t need = rest - bits;
      e[0] = -2;  // link, filled below
      if (-e[1] < need) e[1] = int16_t(-need);
    }
  }
  for (int32_t j = 0; j < size; ++j) {
    int16_t* e = table->entries + 2 * (start + j);
    if (e[1] >= 0) continue;
    const int32_t k = -e[1] > 8 ? 8 : -e[1];
    const int32_t sub = avc_build_vlc_level(ctx, table, blocksUsed, codes, count, k,
                                            (prefix << bits) | uint32_t(j), prefixLength + bits);
    if (sub < 0) return -1;
    e = table->entries + 2 * (start + j);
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

// coeff_token through table `which`: 4 * TotalCoeff + TrailingOnes, or -1.
int32_t avc_read_coeff_token(AvcBitReader* br, const AvcVlcTable* table) {
  const uint32_t w = br->peek32();
  const int16_t* e = table->entries + 2 * (w >> 24);
  if (e[1] > 0) {  // a leaf
    br->skip(uint32_t(e[1]));
    return e[0];
  }
  if (e[1] == 0) return -1;  // no code
  const int32_t k = -e[1];
  const int16_t* s = table->entries + 2 * (e[0] + int32_t((w << 8) >> (32 - k)));
  if (s[1] <= 0) return -1;
  br->skip(8 + uint32_t(s[1]));
  return s[0];
}

int32_t avc_read_chroma_dc_token(AvcBitReader* br) {
  const uint32_t j = br->peek(8);
  const int32_t n = kChromaDcTokenLookup.length[j];
  if (n == 0) return -1;
  br->skip(uint32_t(n));
  return kChromaDcTokenLookup.value[j];
}

int32_t avc_read_total_zeros(const AvcContext* ctx, AvcBitReader* br, int32_t t) {
  const int32_t k = t == 1 ? 9 : kTotalZerosBits[t - 1];
  const uint8_t* e = ctx->totalZerosTables[t - 1] + 2 * br->peek(uint32_t(k));
  if (e[0] == 0) return -1;
  br->skip(e[0]);
  return e[1];
}

int32_t avc_read_chroma_dc_total_zeros(AvcBitReader* br, int32_t t) {
  const auto& l = kChromaDcTzLookup[t - 1];
  const uint32_t j = br->peek(3);
  if (l.length[j] == 0) return -1;
  br->skip(l.length[j]);
  return l.value[j];
}

int32_t avc_read_run_before(AvcBitReader* br, int32_t zerosLeft) {
  if (zerosLeft <= 6) {
    const auto& l = kRunBeforeLookup[zerosLeft - 1];
    const uint32_t j = br->peek(3);
    if (l.length[j] == 0) return -1;
    br->skip(l.length[j]);
    return l.value[j];
  }
  const uint32_t w = br->peek32();
  if (w >= 0x20000000u) {
    br->skip(3);
    return 7 - int32_t(w >> 29);
  }
  const int32_t z = w ? __builtin_clz(w) : 32;  // 0001 is 7, 00001 is 8, ...
  if (z > 10) return -1;
  br->skip(uint32_t(z + 1));
  return z + 4;
}

// Levels of one block, highest frequency first. 1 or 0.
int avc_read_levels(AvcBitReader* br, int32_t* levels, int32_t total, int32_t trailingOnes) {
  int32_t i = 0;
  if (trailingOnes) {
    const uint32_t signs = br->read(uint32_t(trailingOnes));
    for (; i < trailingOnes; ++i) levels[i] = ((signs >> (trailingOnes - 1 - i)) & 1) ? -1 : 1;
  }
  int32_t suffixLength = (total > 10 && trailingOnes < 3) ? 1 : 0;
  for (; i < total; ++i) {
    // Prefix (at most 15 zeros and the one) and suffix (at most 12 bits)
    // come from one window.
    const uint64_t w = br->peek64();
    const int32_t prefix = w ? __builtin_clzll(w) : 64;
    if (prefix > 15) return 0;
    int32_t suffixSize = suffixLength;
    if (prefix == 14 && suffixLength == 0) suffixSize = 4;
    if (prefix == 15) suffixSize = 12;
    int32_t levelCode = (prefix < 15 ? prefix : 15) << suffixLength;
    if (suffixSize)
      levelCode += int32_t((w << (prefix + 1)) >> (64 - suffixSize));
    br->skip(uint32_t(prefix + 1 + suffixSize));
    if (prefix == 15 && suffixLength == 0) levelCode += 15;
    if (i == trailingOnes && trailingOnes < 3) levelCode += 2;
    const int32_t level = (levelCode & 1) ? (-levelCode - 1) >> 1 : (levelCode + 2) >> 1;
    levels[i] = level;
    if (suffixLength == 0) suffixLength = 1;
    const int32_t mag = level < 0 ? -level : level;
    if (mag > (3 << (suffixLength - 1)) && suffixLength < 6) ++suffixLength;
  }
  return 1;
}

// nC from the counts of the left and upper blocks (0x80: outside).
inline int32_t avc_nc(int8_t a, int8_t b) {
  const int32_t s = int32_t(a) + int32_t(b);
  return (s <= 0 ? s : (s + 1) >> 1) & 0x7F;
}

}  // namespace

// One block of up to maxNumCoeff coefficients (16, 15 starting at the
// second scan entry, or 4 for chroma DC, which `out` receives at out[16k]).
// *count receives TotalCoeff (0 on failure). 1 or 0.
int avc_read_block(AvcContext* ctx, int32_t maxNumCoeff, int32_t nC, int16_t* out,
                   int32_t* count) {
  AvcBitReader* br = &ctx->bits;
  *count = 0;
  int32_t token;
  if (nC < 0) {
    token = avc_read_chroma_dc_token(br);
  } else {
    const int32_t which = nC < 2 ? 0 : (nC < 4 ? 1 : (nC < 8 ? 2 : 3));
    token = avc_read_coeff_token(br, &ctx->coeffTokenTables[which]);
  }
  if (token < 0) return 0;
  const int32_t total = token >> 2, trailingOnes = token & 3;
  if (total > maxNumCoeff) return 0;
  if (total == 0) return 1;
  int32_t levels[16];
  if (!avc_read_levels(br, levels, total, trailingOnes)) return 0;
  int32_t zeros = 0;
  if (total < maxNumCoeff) {
    zeros = nC < 0 ? avc_read_chroma_dc_total_zeros(br, total)
                   : avc_read_total_zeros(ctx, br, total);
    if (zeros < 0) return 0;
  }
  // The highest coefficient sits at TotalCoeff + total_zeros - 1: beyond
  // the block the stream is broken.
  if (total + zeros > maxNumCoeff) return 0;
  const uint8_t* scan = ctx->interlaced ? kFieldScan : kZigzag;
  const int32_t first = maxNumCoeff == 15 ? 1 : 0;
  int32_t pos = total + zeros - 1;
  int32_t zerosLeft = zeros;
  for (int32_t i = 0; i < total; ++i) {
    if (maxNumCoeff == 4)
      out[16 * pos] = int16_t(levels[i]);
    else
      out[scan[pos + first]] = int16_t(levels[i]);
    if (i + 1 < total && zerosLeft > 0) {
      const int32_t run = avc_read_run_before(br, zerosLeft);
      if (run < 0 || run > zerosLeft) return 0;
      zerosLeft -= run;
      pos -= run;
    }
    --pos;
  }
  *count = total;
  return 1;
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
  const uint16_t type = *ctx->curMbInfo;
  const int32_t cbp = ctx->cbp;
  static constexpr uint8_t kBlockOfIndex[16] = {0, 1, 4, 5, 2, 3, 6, 7,
                                                8, 9, 12, 13, 10, 11, 14, 15};
  if (type == AVC_MB_I16X16) {
    int16_t dc[16] = {};
    ok &= avc_read_block(ctx, 16, lumaNc(0, 0), dc, &n);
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
        ok &= avc_read_block(ctx, 15, lumaNc(bx, by), coeffs + 16 * b, &n);
        cur[b] = int8_t(n);
      }
      for (int b = 0; b < 16; ++b)
        for (int i = 1; i < 16; ++i)
          coeffs[16 * b + i] = int16_t(coeffs[16 * b + i] * ctx->lumaDequant[i & 7]);
    }
  } else {
    for (int idx = 0; idx < 16; ++idx) {
      if (!(cbp & (1 << (idx >> 2)))) continue;
      const int b = kBlockOfIndex[idx];
      const int bx = b & 3, by = b >> 2;
      ok &= avc_read_block(ctx, 16, lumaNc(bx, by), coeffs + 16 * b, &n);
      cur[b] = int8_t(n);
    }
  }
  if (cbp >= 16) {
    ok &= avc_read_block(ctx, 4, -1, coeffs + 256, &n);
    ok &= avc_read_block(ctx, 4, -1, coeffs + 320, &n);
  }
  if (cbp >= 32) {
    for (int c = 0; c < 2; ++c)
      for (int b = 0; b < 4; ++b) {
        const int bx = b & 1, by = b >> 1;
        const int e = 16 + 4 * c;
        const int8_t a = bx ? cur[e + b - 1] : left[e + b + 1];
        const int8_t u = by ? cur[e + b - 2] : above[e + b + 2];
        ok &= avc_read_block(ctx, 15, avc_nc(a, u), coeffs + 256 + 64 * c + 16 * b, &n);
        cur[e + b] = int8_t(n);
      }
  }
  return ok;
}

}  // namespace nqmvr
