#include "codec/h264v/cavlc_tables.h"

#include <array>
#include <cstring>

#include "common/bit_reader.h"

namespace nqmvr::h264v {

namespace {

// Coefficient-token lengths and values, 4 * TotalCoeff + TrailingOnes.
constexpr uint8_t kTokenLen[3][68] = {
    {1,  0,  0,  0,  6,  2,  0,  0,  8,  6,  3,  0,  9,  8,  7,  5,  10, 9,  8,  6,  11, 10, 9,
     7,  13, 11, 10, 8,  13, 13, 11, 9,  13, 13, 13, 10, 14, 14, 13, 11, 14, 14, 14, 13, 15, 15,
     14, 14, 15, 15, 15, 14, 16, 15, 15, 15, 16, 16, 16, 15, 16, 16, 16, 16, 16, 16, 16, 16},
    {2,  0,  0,  0,  6,  2,  0,  0,  6,  5,  3,  0,  7,  6,  6,  4,  8,  6,  6,  4,  8,  7,  7,
     5,  9,  8,  8,  6,  11, 9,  9,  6,  11, 11, 11, 7,  12, 11, 11, 9,  12, 12, 12, 11, 12, 12,
     12, 11, 13, 13, 13, 12, 13, 13, 13, 13, 13, 14, 13, 13, 14, 14, 14, 13, 14, 14, 14, 14},
    {4,  0,  0, 0, 6, 4, 0, 0, 6, 5, 4, 0, 6,  5,  5,  4,  7,  5,  5,  4,  7,  5,  5,
     4,  7,  6, 6, 4, 7, 6, 6, 4, 8, 7, 7, 5, 8,  8,  7,  6,  9,  8,  8,  7,  9,  9,
     8,  8,  9, 9, 9, 8, 10, 9, 9, 9, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10},
};
constexpr uint8_t kTokenBits[3][68] = {
    {1,  0, 0,  0,  5,  1, 0,  0,  7, 4, 1,  0,  7, 6, 5, 3, 7, 6,  5,  3, 7,  6,  5,
     4,  15, 6, 5,  4,  11, 14, 5, 4, 8, 10, 13, 4, 15, 14, 9, 4, 11, 10, 13, 12, 15, 14,
     9,  12, 11, 10, 13, 8, 15, 1, 9, 12, 11, 14, 13, 8, 7, 10, 9, 12, 4, 6, 5, 8},
    {3, 0, 0,  0,  11, 2, 0,  0,  7,  7, 3,  0,  7,  10, 9,  5,  7, 6, 5,  4, 4,  6,  5,
     6, 7, 6,  5,  8,  15, 6, 5,  4,  11, 14, 13, 4, 15, 10, 9, 4, 11, 14, 13, 12, 8, 10,
     9, 8, 15, 14, 13, 12, 11, 10, 9,  12, 7,  11, 6,  8,  9, 8, 10, 1,  7, 6,  5,  4},
    {15, 0,  0,  0,  15, 14, 0,  0,  11, 15, 13, 0,  8, 12, 14, 12, 15, 10, 11, 11, 11, 8, 9,
     10, 9,  14, 13, 9,  8,  10, 9,  8,  15, 14, 13, 13, 11, 14, 10, 12, 15, 10, 13, 12, 11, 14,
     9,  12, 8,  10, 13, 8,  13, 7,  9,  12, 9,  12, 11, 10, 5,  8,  7,  6,  1,  4,  3,  2},
};

constexpr std::array<std::array<VlcCode, 68>, 4> MakeCoeffTokenCodes() {
  std::array<std::array<VlcCode, 68>, 4> out{};
  for (int t = 0; t < 3; ++t)
    for (int i = 0; i < 68; ++i) out[t][i] = {kTokenLen[t][i], kTokenBits[t][i]};
  // nC >= 8: six-bit codes, (TotalCoeff - 1) << 2 | TrailingOnes; 000011
  // for no coefficient.
  out[3][0] = {6, 3};
  for (int tc = 1; tc <= 16; ++tc)
    for (int t1 = 0; t1 <= 3 && t1 <= tc; ++t1)
      out[3][4 * tc + t1] = {6, uint16_t(((tc - 1) << 2) | t1)};
  return out;
}


constexpr uint8_t kTzLen[15][16] = {
    {1, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 9},
    {3, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 6, 6, 6, 6},
    {4, 3, 3, 3, 4, 4, 3, 3, 4, 5, 5, 6, 5, 6},
    {5, 3, 4, 4, 3, 3, 3, 4, 3, 4, 5, 5, 5},
    {4, 4, 4, 3, 3, 3, 3, 3, 4, 5, 4, 5},
    {6, 5, 3, 3, 3, 3, 3, 3, 4, 3, 6},
    {6, 5, 3, 3, 3, 2, 3, 4, 3, 6},
    {6, 4, 5, 3, 2, 2, 3, 3, 6},
    {6, 6, 4, 2, 2, 3, 2, 5},
    {5, 5, 3, 2, 2, 2, 4},
    {4, 4, 3, 3, 1, 3},
    {4, 4, 2, 1, 3},
    {3, 3, 1, 2},
    {2, 2, 1},
    {1, 1},
};
constexpr uint8_t kTzBits[15][16] = {
    {1, 3, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3, 2, 1},
    {7, 6, 5, 4, 3, 5, 4, 3, 2, 3, 2, 3, 2, 1, 0},
    {5, 7, 6, 5, 4, 3, 4, 3, 2, 3, 2, 1, 1, 0},
    {3, 7, 5, 4, 6, 5, 4, 3, 3, 2, 2, 1, 0},
    {5, 4, 3, 7, 6, 5, 4, 3, 2, 1, 1, 0},
    {1, 1, 7, 6, 5, 4, 3, 2, 1, 1, 0},
    {1, 1, 5, 4, 3, 3, 2, 1, 1, 0},
    {1, 1, 1, 3, 3, 2, 2, 1, 0},
    {1, 0, 1, 3, 2, 1, 1, 1},
    {1, 0, 1, 3, 2, 1, 1},
    {0, 1, 1, 2, 1, 3},
    {0, 1, 1, 1, 1},
    {0, 1, 1, 1},
    {0, 1, 1},
    {0, 1},
};

constexpr std::array<std::array<VlcCode, 16>, 15> MakeTotalZerosCodes() {
  std::array<std::array<VlcCode, 16>, 15> out{};
  for (int t = 0; t < 15; ++t)
    for (int i = 0; i < 16; ++i) out[t][i] = {kTzLen[t][i], kTzBits[t][i]};
  return out;
}


// A constant lookup of 2^K entries (length, value) for a short code list:
// the entry of every K-bit prefix is the code it starts with (length 0 when
// none).
template <int K>
struct ShortLookup {
  uint8_t length[1 << K];
  uint8_t value[1 << K];
};
template <int K>
constexpr ShortLookup<K> MakeShortLookup(const VlcCode* codes, int count) {
  ShortLookup<K> out{};
  for (int v = 0; v < count; ++v) {
    int n = codes[v].length;
    if (n == 0) continue;
    int first = codes[v].code << (K - n);
    for (int j = 0; j < (1 << (K - n)); ++j) {
      out.length[first + j] = uint8_t(n);
      out.value[first + j] = uint8_t(v);
    }
  }
  return out;
}

// Chroma DC coefficient tokens (nC = -1), 4 * TotalCoeff + TrailingOnes.
constexpr VlcCode kChromaDcToken[20] = {
    {2, 1}, {0, 0}, {0, 0}, {0, 0}, {6, 7}, {1, 1}, {0, 0}, {0, 0}, {6, 4}, {6, 6},
    {3, 1}, {0, 0}, {6, 3}, {7, 3}, {7, 2}, {6, 5}, {6, 2}, {8, 3}, {8, 2}, {7, 0}};
constexpr auto kChromaDcTokenLookup = MakeShortLookup<8>(kChromaDcToken, 20);

constexpr VlcCode kChromaDcTz[3][4] = {
    {{1, 1}, {2, 1}, {3, 1}, {3, 0}}, {{1, 1}, {2, 1}, {2, 0}, {0, 0}}, {{1, 1}, {1, 0}}};
constexpr ShortLookup<3> kChromaDcTzLookup[3] = {MakeShortLookup<3>(kChromaDcTz[0], 4),
                                                 MakeShortLookup<3>(kChromaDcTz[1], 3),
                                                 MakeShortLookup<3>(kChromaDcTz[2], 2)};

// run_before for zerosLeft 1..6, and above 6.
constexpr VlcCode kRunBefore[7][15] = {
    {{1, 1}, {1, 0}},
    {{1, 1}, {2, 1}, {2, 0}},
    {{2, 3}, {2, 2}, {2, 1}, {2, 0}},
    {{2, 3}, {2, 2}, {2, 1}, {3, 1}, {3, 0}},
    {{2, 3}, {2, 2}, {3, 3}, {3, 2}, {3, 1}, {3, 0}},
    {{2, 3}, {3, 0}, {3, 1}, {3, 3}, {3, 2}, {3, 5}, {3, 4}},
    {{3, 7},
     {3, 6},
     {3, 5},
     {3, 4},
     {3, 3},
     {3, 2},
     {3, 1},
     {4, 1},
     {5, 1},
     {6, 1},
     {7, 1},
     {8, 1},
     {9, 1},
     {10, 1},
     {11, 1}},
};
constexpr ShortLookup<3> kRunBeforeLookup[6] = {
    MakeShortLookup<3>(kRunBefore[0], 2), MakeShortLookup<3>(kRunBefore[1], 3),
    MakeShortLookup<3>(kRunBefore[2], 4), MakeShortLookup<3>(kRunBefore[3], 5),
    MakeShortLookup<3>(kRunBefore[4], 6), MakeShortLookup<3>(kRunBefore[5], 7)};

constexpr int kVlcChunkEntries = 256;
constexpr int kVlcChunks = int(VLC_POOL_BYTES / (kVlcChunkEntries * 4));

// Reserves n more entries of `table`, growing it chunk by chunk from the
// pool; false when the pool is exhausted.
bool H264_allocVlcEntries(H264DecContext* ctx, VlcTable* table, int32_t n) {
  if (table->allocated == 0) {
    if (ctx->vlcChunksUsed >= uint32_t(kVlcChunks)) return false;
    table->entries = reinterpret_cast<int16_t(*)[2]>(ctx->vlcMem + ctx->vlcChunksUsed * 1024);
    ++ctx->vlcChunksUsed;
    table->allocated = kVlcChunkEntries;
  }
  table->used += n;
  while (table->used > table->allocated) {
    if (ctx->vlcChunksUsed >= uint32_t(kVlcChunks)) return false;
    // Tables are built one after another, so the next chunk lies directly
    // behind this table's last one.
    ++ctx->vlcChunksUsed;
    table->allocated += kVlcChunkEntries;
  }
  return true;
}

}  // namespace

const std::array<std::array<VlcCode, 68>, 4> kCoeffTokenCodes = MakeCoeffTokenCodes();
const std::array<std::array<VlcCode, 16>, 15> kTotalZerosCodes = MakeTotalZerosCodes();
const uint8_t kTotalZerosBits[15] = {9, 6, 6, 5, 5, 6, 6, 6, 6, 5, 4, 4, 3, 2, 1};

const uint8_t kCbpFromCode[2][48] = {
    {47, 31, 15, 0,  23, 27, 29, 30, 7,  11, 13, 14, 39, 43, 45, 46,
     16, 3,  5,  10, 12, 19, 21, 26, 28, 35, 37, 42, 44, 1,  2,  4,
     8,  17, 18, 20, 24, 6,  9,  22, 25, 32, 33, 34, 36, 40, 38, 41},
    {0,  16, 1,  2,  4,  8,  32, 3,  5,  10, 12, 15, 47, 7,  11, 13,
     14, 6,  9,  31, 35, 37, 42, 44, 33, 34, 36, 40, 39, 43, 45, 46,
     17, 18, 20, 24, 19, 21, 26, 28, 23, 27, 29, 30, 22, 25, 38, 41},
};

int32_t H264_readCbp(MsbBitReader* br, int32_t column) {
  uint32_t v = br->read_ue();
  if (v > 47) return -1;
  return kCbpFromCode[column][v];
}

int32_t H264_buildVlcTable(H264DecContext* ctx, VlcTable* table, const VlcCode* codes,
                           int32_t count, int32_t bits, uint32_t prefix, int32_t prefixLength) {
  int32_t start = table->used;
  int32_t size = 1 << bits;
  if (!H264_allocVlcEntries(ctx, table, size)) return -1;
  int16_t(*e)[2] = table->entries + start;
  for (int32_t i = 0; i < size; ++i) {
    e[i][0] = -1;
    e[i][1] = 0;
  }
  for (int32_t s = 0; s < count; ++s) {
    int32_t n = codes[s].length;
    if (n <= 0 || n <= prefixLength) continue;
    uint32_t code = codes[s].code;
    if ((code >> (n - prefixLength)) != prefix) continue;
    int32_t rest = n - prefixLength;
    uint32_t restBits = code & ((1u << rest) - 1);
    if (rest <= bits) {
      int32_t first = int32_t(restBits << (bits - rest));
      for (int32_t j = 0; j < (1 << (bits - rest)); ++j) {
        if (e[first + j][1] != 0) return -1;  // two codes share a prefix
        e[first + j][0] = int16_t(s);
        e[first + j][1] = int16_t(rest);
      }
    } else {
      int32_t j = int32_t(restBits >> (rest - bits));
      if (e[j][1] > 0) return -1;
      int32_t need = rest - bits;
      if (-e[j][1] < need) e[j][1] = int16_t(-need);
    }
  }
  for (int32_t j = 0; j < size; ++j) {
    if (e[j][1] >= 0) continue;
    int32_t m = -e[j][1];
    if (m > bits) m = bits;
    int32_t sub = H264_buildVlcTable(ctx, table, codes, count, m, (prefix << bits) | uint32_t(j),
                                     prefixLength + bits);
    if (sub < 0) return -1;
    e = table->entries + start;
    e[j][0] = int16_t(sub);
    e[j][1] = int16_t(-m);
  }
  return start;
}

int32_t H264_initCoeffTokenTables(H264DecContext* ctx) {
  for (int t = 0; t < 4; ++t) {
    VlcTable* table = &ctx->coeffTokenTables[t];
    if (table->entries) continue;
    table->bits = 8;
    if (H264_buildVlcTable(ctx, table, kCoeffTokenCodes[t].data(), 68, 8, 0, 0) < 0) return -1;
  }
  return 0;
}

int32_t H264_build_total_zeros_tables(H264DecContext* ctx) {
  for (int t = 1; t <= 15; ++t) {
    const VlcCode* codes = kTotalZerosCodes[t - 1].data();
    int32_t count = 17 - t;
    int32_t k = kTotalZerosBits[t - 1];
    uint8_t* out = ctx->totalZerosTables[t - 1];
    if (!out) return -1;
    for (int32_t j = 0; j < (1 << k); ++j) {
      // The code with the largest left-aligned value not above j.
      int32_t best = -1;
      uint32_t bestValue = 0;
      for (int32_t v = 0; v < count; ++v) {
        int32_t n = codes[v].length;
        uint32_t aligned = uint32_t(codes[v].code) << (k - n);
        if (aligned <= uint32_t(j) && (best < 0 || aligned > bestValue)) {
          best = v;
          bestValue = aligned;
        }
      }
      if (best < 0) {
        // Only the nine zero bits of TotalCoeff 1: read as 15.
        out[2 * j] = uint8_t(k);
        out[2 * j + 1] = 15;
      } else {
        out[2 * j] = codes[best].length;
        out[2 * j + 1] = uint8_t(best);
      }
    }
  }
  return 0;
}

int32_t H264_build_cavld_tables(H264DecContext* ctx) {
  if (H264_initCoeffTokenTables(ctx) < 0) return -1;
  if (H264_build_total_zeros_tables(ctx) < 0) return -1;
  return 0;
}

int32_t H264_readCoeffTokenSymbol(MsbBitReader* br, const VlcTable* table) {
  uint32_t w = br->peek32();
  const int16_t* e = table->entries[w >> 24];
  if (e[1] > 0) {
    br->skip(uint32_t(e[1]));
    return e[0];
  }
  if (e[1] == 0) return -1;
  int32_t m = -e[1];
  br->skip(8);
  w = br->peek32();
  const int16_t* s = table->entries[e[0] + int32_t(w >> (32 - m))];
  if (s[1] <= 0) return -1;
  br->skip(uint32_t(s[1]));
  return s[0];
}

int32_t H264_readChromaDcCoeffToken(MsbBitReader* br) {
  uint32_t j = br->peek32() >> 24;
  int32_t n = kChromaDcTokenLookup.length[j];
  if (n == 0) return -1;
  br->skip(uint32_t(n));
  return kChromaDcTokenLookup.value[j];
}

int32_t H264_readTotalZeros(MsbBitReader* br, const H264DecContext* ctx, int32_t t) {
  int32_t k = kTotalZerosBits[t - 1];
  uint32_t j = br->peek32() >> (32 - k);
  const uint8_t* e = ctx->totalZerosTables[t - 1] + 2 * j;
  br->skip(e[0]);
  return e[1];
}

int32_t H264_readChromaDcTotalZeros(MsbBitReader* br, int32_t t) {
  const ShortLookup<3>& l = kChromaDcTzLookup[t - 1];
  uint32_t j = br->peek32() >> 29;
  br->skip(l.length[j]);
  return l.value[j];
}

int32_t H264_readRunBefore(MsbBitReader* br, int32_t zerosLeft) {
  uint32_t w = br->peek32();
  if (zerosLeft <= 6) {
    const ShortLookup<3>& l = kRunBeforeLookup[zerosLeft - 1];
    uint32_t j = w >> 29;
    br->skip(l.length[j]);
    return l.value[j];
  }
  if (w >= 0x20000000u) {  // three-bit codes 001..111 give runs 6..0
    br->skip(3);
    return 7 - int32_t(w >> 29);
  }
  // Longer codes: 0001 is 7, 00001 is 8, ... up to 14 with 11 bits.
  int32_t z = w ? __builtin_clz(w) : 32;
  if (z > 10) {
    br->skip(11);
    return 15;  // no code: larger than any remainder, the caller refuses it
  }
  br->skip(uint32_t(z + 1));
  return z + 4;
}

}  // namespace nqmvr::h264v
