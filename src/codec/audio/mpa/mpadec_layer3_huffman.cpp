// Table-driven Huffman decoding of the Layer III pair and quadruple codes:
// each code table becomes a tree of lookup tables: a root of up to 10 bits,
// at most 8 bits a level below it.
#include <cstring>

#include "codec/audio/mpa/mpadec_layer3_tables.h"

namespace nqmvr {
namespace {

// Entry: a leaf (bit 31) with its bit count in bits 8-15 and its symbol in
// bits 0-7, or a sub-table with its width in bits 24-27 and its start.
constexpr uint32_t kLeaf = 0x80000000u;
constexpr int kLutCapacity = 1 << 14;  // the tables take 11186 entries
uint32_t gLut[kLutCapacity];
int gLutUsed = 0;
uint32_t gPairRoot[32];  // tables that share codes share their decoder
uint32_t gPairWidth[32];
uint32_t gPairLongest[32];  // the longest code of a table, in bits
// The quadruples of count1 tables A and B with their signs, by the next 10
// bits: value k + 1 in bits 2k to 2k + 1, the bits taken in bits 8 to 11.
uint16_t gQuadLut[2][1024];

struct Code {
  uint32_t code;
  int32_t len;
  uint32_t symbol;
};

// Builds a table of `width` bits for codes that have consumed `used` bits.
uint32_t build(const Code* codes, int count, int used, int width) {
  uint32_t start = uint32_t(gLutUsed);
  gLutUsed += 1 << width;
  for (int i = 0; i < (1 << width); ++i) gLut[start + i] = kLeaf | (uint32_t(width) << 8);
  for (int i = 0; i < count; ++i) {
    int rest = codes[i].len - used;
    if (rest <= 0 || rest > width) continue;
    uint32_t bitsHere = codes[i].code & ((1u << rest) - 1);
    uint32_t first = bitsHere << (width - rest);
    for (uint32_t j = 0; j < (1u << (width - rest)); ++j)
      gLut[start + first + j] = kLeaf | (uint32_t(rest) << 8) | codes[i].symbol;
  }
  // Longer codes go to sub-tables, one per prefix of `width` bits (only the
  // prefixes such codes have are searched).
  bool longer[1 << 10] = {};
  for (int i = 0; i < count; ++i) {
    int rest = codes[i].len - used;
    if (rest > width) longer[(codes[i].code >> (rest - width)) & ((1u << width) - 1)] = true;
  }
  for (uint32_t prefix = 0; prefix < (1u << width); ++prefix) {
    if (!longer[prefix]) continue;
    Code sub[256];
    int n = 0;
    int longest = 0;
    for (int i = 0; i < count; ++i) {
      int rest = codes[i].len - used;
      if (rest <= width) continue;
      if (((codes[i].code >> (rest - width)) & ((1u << width) - 1)) != prefix) continue;
      sub[n++] = codes[i];
      if (rest - width > longest) longest = rest - width;
    }
    if (n == 0) continue;
    int w = longest < 8 ? longest : 8;
    uint32_t child = build(sub, n, used + width, w);
    gLut[start + prefix] = (uint32_t(w) << 24) | child;
  }
  return start;
}

void build_table(int offset, int entries, int symbolsPerRow, uint32_t* root, uint32_t* width,
                 uint32_t* longestBits) {
  Code codes[256];
  int longest = 0;
  for (int i = 0; i < entries; ++i) {
    uint32_t e = kLayer3Codes[offset + i];
    codes[i].len = int32_t(e >> 16);
    codes[i].code = e & 0xFFFF;
    int x = i / symbolsPerRow, y = i % symbolsPerRow;
    codes[i].symbol = uint32_t((x << 4) | y);
    if (codes[i].len > longest) longest = codes[i].len;
  }
  *width = uint32_t(longest < 10 ? longest : 10);  // fewer codes need a second lookup
  *longestBits = uint32_t(longest);
  *root = build(codes, entries, 0, int(*width));
}

// Decodes one code from the window w (MSB first) past its first `used`
// bits, adding the code's length to `used`. A code takes at most 19 bits.
inline uint32_t decode(uint64_t w, uint32_t* used, uint32_t root, uint32_t width) {
  uint32_t start = root;
  for (;;) {
    uint32_t e = gLut[start + uint32_t((w << *used) >> (64 - width))];
    if (e & kLeaf) {
      *used += (e >> 8) & 0xFF;
      return e & 0xFF;
    }
    *used += width;
    width = e >> 24;
    start = e & 0xFFFFFF;
  }
}

// The n bits (1..32) of w after its first `used`, and moves `used` past them.
inline uint32_t take(uint64_t w, uint32_t* used, uint32_t n) {
  uint32_t v = uint32_t((w << *used) >> (64 - n));
  *used += n;
  return v;
}

// v with the sign bit that follows it in w when v is nonzero (then `used`
// moves past the bit); without branches, as signs are random.
inline int32_t signed_value(int32_t v, uint64_t w, uint32_t* used) {
  const uint32_t nonzero = v != 0;
  const int32_t negative = int32_t(uint32_t((w << *used) >> 63) & nonzero);
  *used += nonzero;
  return (v ^ -negative) + negative;
}

}  // namespace

void MPADEC_layer3_build_huffman() {
  gLutUsed = 0;
  for (int t = 0; t < 32; ++t) {
    const Layer3PairTable& p = kLayer3PairTables[t];
    if (p.offset < 0) continue;
    int shared = -1;
    for (int u = 0; u < t; ++u)
      if (kLayer3PairTables[u].offset == p.offset) shared = u;
    if (shared >= 0) {
      gPairRoot[t] = gPairRoot[shared];
      gPairWidth[t] = gPairWidth[shared];
      gPairLongest[t] = gPairLongest[shared];
    } else {
      build_table(p.offset, p.size * p.size, p.size, &gPairRoot[t], &gPairWidth[t], &gPairLongest[t]);
    }
  }
  // Count1 table A: the symbol is the 4-bit vwxy value itself; table B
  // codes 15 - vwxy in four bits. A prefix that is no code of A reads as
  // symbol 0 of six bits, as a leaf-less decoding table gives it.
  Code codes[16];
  for (int i = 0; i < 16; ++i) {
    uint32_t e = kLayer3Codes[kLayer3Count1AOffset + i];
    codes[i] = {e & 0xFFFF, int32_t(e >> 16), uint32_t(i)};
  }
  for (uint32_t u = 0; u < 1024; ++u)
    for (int table = 0; table < 2; ++table) {
      uint32_t symbol = 0, len = 6;
      if (table == 1) {
        symbol = 15 - (u >> 6);
        len = 4;
      } else {
        for (const Code& c : codes)
          if ((u >> (10 - c.len)) == c.code) {
            symbol = c.symbol;
            len = uint32_t(c.len);
          }
      }
      uint32_t entry = 0;
      for (int k = 0; k < 4; ++k) {
        int32_t v = int32_t((symbol >> (3 - k)) & 1);
        if (v) v = ((u >> (9 - len++)) & 1) ? -1 : 1;
        entry |= uint32_t(v + 1) << (2 * k);
      }
      gQuadLut[table][u] = uint16_t(entry | (len << 8));
    }
}

namespace {

// The readers work on a local copy of the caller's reader, so that the
// stores of the values need not be taken as stores into it. With Requant the
// lines are requantised as they are read: that work fills the time the
// decoding's chain of dependent lookups leaves idle.
template <bool Requant>
void read_pairs(MsbBitReader* reader, const Layer3PairTable& p, int table, int32_t* is, int from,
                int to, Layer3BandScales* bandScales, float* xr) {
  Layer3BandScales scales;
  if constexpr (Requant) scales = *bandScales;
  uint32_t root = gPairRoot[table], width = gPairWidth[table];
  uint32_t linbits = uint32_t(p.linbits);
  MsbBitReader local = *reader;
  MsbBitReader* bits = &local;
  // A window holds 57 bits; a pair takes its code, escapes and signs (at
  // most 19 + 2 x (13 + 1) bits). The pairs come from one window while the
  // next one surely fits in what is left of it.
  const uint32_t pairBits = gPairLongest[table] + 2 * (linbits + 1);
  const uint32_t refillAt = 57 - pairBits;
  uint64_t w = bits->peek64();
  uint32_t used = 0;
  for (int i = from; i < to; i += 2) {
    if (used > refillAt) {
      bits->skip(used);
      w = bits->peek64();
      used = 0;
    }
    uint32_t s = decode(w, &used, root, width);
    int32_t vx = int32_t(s >> 4), vy = int32_t(s & 15);
    if (linbits && vx == 15) vx += int32_t(take(w, &used, linbits));
    vx = signed_value(vx, w, &used);
    if (linbits && vy == 15) vy += int32_t(take(w, &used, linbits));
    vy = signed_value(vy, w, &used);
    is[i] = vx;
    is[i + 1] = vy;
    if constexpr (Requant) {
      // Band starts are even: a pair never straddles two bands.
      scales.seek(i);
      xr[i] = MPADEC_layer3_requantize(vx, scales.scale);
      xr[i + 1] = MPADEC_layer3_requantize(vy, scales.scale);
    }
  }
  bits->skip(used);
  *reader = local;
  if constexpr (Requant) *bandScales = scales;
}

template <bool Requant>
int read_quads(MsbBitReader* reader, int table, int32_t* is, int line, uint32_t end,
               Layer3BandScales* bandScales, float* xr) {
  Layer3BandScales scales;
  if constexpr (Requant) scales = *bandScales;
  MsbBitReader local = *reader;
  MsbBitReader* bits = &local;
  // A quadruple takes its code (up to 6 bits) and up to four signs, found
  // with one lookup of the next 10 bits: five come from one 57-bit window.
  const uint16_t* lut = gQuadLut[table == 0 ? 0 : 1];
  uint64_t w = bits->peek64();
  uint32_t used = 0;
  while (bits->pos + used < end && line + 4 <= 576) {
    if (used > 57 - 10) {
      bits->skip(used);
      w = bits->peek64();
      used = 0;
    }
    const uint32_t e = lut[uint32_t((w << used) >> 54)];
    used += e >> 8;
    for (int i = 0; i < 4; ++i) {
      const int32_t v = int32_t((e >> (2 * i)) & 3) - 1;
      is[line + i] = v;
      if constexpr (Requant) {
        scales.seek(line + i);
        xr[line + i] = MPADEC_layer3_requantize(v, scales.scale);
      }
    }
    line += 4;
  }
  bits->skip(used);
  *reader = local;
  if constexpr (Requant) *bandScales = scales;
  return line;
}

}  // namespace

void MPADEC_layer3_read_pairs(MsbBitReader* bits, int table, int32_t* is, int from, int to,
                              Layer3BandScales* scales, float* xr) {
  const Layer3PairTable& p = kLayer3PairTables[table];
  if (p.offset < 0) {
    for (int i = from; i < to; ++i) is[i] = 0;
    if (scales)
      for (int i = from; i < to; ++i) {
        scales->seek(i);
        xr[i] = MPADEC_layer3_requantize(0, scales->scale);
      }
    return;
  }
  if (scales)
    read_pairs<true>(bits, p, table, is, from, to, scales, xr);
  else
    read_pairs<false>(bits, p, table, is, from, to, nullptr, nullptr);
}

int MPADEC_layer3_read_quads(MsbBitReader* bits, int table, int32_t* is, int line, uint32_t end,
                             Layer3BandScales* scales, float* xr) {
  return scales ? read_quads<true>(bits, table, is, line, end, scales, xr)
                   : read_quads<false>(bits, table, is, line, end, nullptr, nullptr);
}

}  // namespace nqmvr
