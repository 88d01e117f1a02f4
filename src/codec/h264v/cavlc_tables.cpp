#include "codec/h264v/cavlc_tables.h"

#include <array>
#include <cstring>

#include "common/bit_reader.h"

namespace nqmvr::h264v {

using namespace h264k::cavlc;

namespace {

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
  uint32_t length = 0;
  const int32_t symbol = H264_decodeCoeffToken(br->peek32(), table, &length);
  br->skip(length);
  return symbol;
}

int32_t H264_readChromaDcCoeffToken(MsbBitReader* br) {
  uint32_t length = 0;
  const int32_t symbol = DecodeChromaDcToken(br->peek32(), &length);
  br->skip(length);
  return symbol;
}

int32_t H264_readTotalZeros(MsbBitReader* br, const H264DecContext* ctx, int32_t t) {
  uint32_t length = 0;
  const int32_t zeros = H264_decodeTotalZeros(br->peek32(), ctx, t, &length);
  br->skip(length);
  return zeros;
}

int32_t H264_readChromaDcTotalZeros(MsbBitReader* br, int32_t t) {
  uint32_t length = 0;
  const int32_t zeros = DecodeChromaDcTotalZeros(br->peek32(), t, &length);
  br->skip(length);
  return zeros;
}

int32_t H264_readRunBefore(MsbBitReader* br, int32_t zerosLeft) {
  uint32_t length = 0;
  const int32_t run = DecodeRunBefore(br->peek32(), zerosLeft, &length);
  br->skip(length);
  return run;
}

}  // namespace nqmvr::h264v
