// Huffman decoding of the scan: derived tables from DHT (T.81 annex C), the
// decode call's combined lookup tables, the bit reader, and the six blocks of
// one MCU.

#include <algorithm>
#include <iterator>

#include "codec/jpeg/djpeg_context.h"
#include "common/bytes.h"
#include "platform/trace.h"

namespace nqmvr {

int jpeg_make_d_derived_tbl(int isDC, DjpegHuffTable* t) {
  uint8_t huffsize[257];
  uint32_t huffcode[257];

  int numSymbols = 0;
  for (int l = 1; l <= 16; ++l) {
    int count = t->bits[l];
    if (numSymbols + count > 256) {
      platform::DiagnosticPrintf("\nERROR:JERR_BAD_HUFF_TABLE");
      return 0;
    }
    while (count--) huffsize[numSymbols++] = uint8_t(l);
  }
  huffsize[numSymbols] = 0;

  // Canonical codes: consecutive within a length, shifted left at each new
  // length; a code that no longer fits its length means an over-full table.
  uint32_t code = 0;
  int si = huffsize[0];
  for (int p = 0; huffsize[p];) {
    while (huffsize[p] == si) {
      huffcode[p++] = code++;
    }
    if (code >= (1u << si)) {
      platform::DiagnosticPrintf("\nERROR:JERR_BAD_HUFF_TABLE");
      return 0;
    }
    code <<= 1;
    ++si;
  }

  for (int l = 1, p = 0; l <= 16; ++l) {
    if (t->bits[l]) {
      t->valoffset[l] = p - int32_t(huffcode[p]);
      p += t->bits[l];
      t->maxcode[l] = int32_t(huffcode[p - 1]);
    } else {
      t->maxcode[l] = -1;
    }
  }
  t->maxcode[17] = 0xFFFFF;

  for (int i = 0; i < 256; ++i) t->lookNbits[i] = 0;
  for (int l = 1, p = 0; l <= 8; ++l) {
    for (int i = 1; i <= t->bits[l]; ++i, ++p) {
      uint32_t look = huffcode[p] << (8 - l);
      for (uint32_t n = 1u << (8 - l); n > 0; --n, ++look) {
        t->lookNbits[look] = l;
        t->lookSym[look] = t->huffval[p];
      }
    }
  }

  if (isDC) {
    for (int i = 0; i < numSymbols; ++i) {
      if (t->huffval[i] > 15) {
        platform::DiagnosticPrintf("\nERROR: JERR_BAD_HUFF_TABLE");
        return 0;
      }
    }
  }
  return 1;
}

int DJPEG_start_pass_huff_decoder(DjpegContext* ctx) {
  DjpegHuffTable* order[4] = {&ctx->dcTables[0], &ctx->acTables[0], &ctx->dcTables[1],
                              &ctx->acTables[1]};
  for (int i = 0; i < 4; ++i) {
    if (!jpeg_make_d_derived_tbl(i % 2 == 0, order[i])) {
      platform::DiagnosticPrintf("\nERROR: jpeg_make_d_derived_tbl() failed!");
      return 0;
    }
  }
  return 1;
}

namespace {

constexpr uint32_t kEntryCombined = 1u << 5;

// T.81 EXTEND: the s-bit value r (s in 1..15) as a signed difference: with
// its top bit clear, r + 1 - 2^s. Without a branch, as the signs are random.
inline int32_t Extend(uint32_t r, int s) {
  const int32_t clear = int32_t((r >> (s - 1)) ^ 1u);
  return int32_t(r) + ((1 - (1 << s)) & -clear);
}

// Every code of up to kDjpegFastBits bits, with its extra bits when they fit
// too (AC: not for EOB and ZRL). Longer codes keep entry 0.
void BuildFastTable(const DjpegHuffTable* t, bool isDC, DjpegFastTable* fast) {
  constexpr int kBits = kDjpegFastBits;
  std::fill(std::begin(fast->entry), std::end(fast->entry), 0u);
  for (int l = 1; l <= kBits; ++l) {
    if (!t->bits[l]) continue;
    const int32_t last = t->maxcode[l];
    for (int32_t code = last - t->bits[l] + 1; code <= last; ++code) {
      const uint32_t sym = t->huffval[code + t->valoffset[l]];
      const int size = int(isDC ? sym : sym & 15);
      const bool combined = l + size <= kBits && (isDC || size > 0);
      uint32_t* const at = fast->entry + (uint32_t(code) << (kBits - l));
      if (!combined) {
        std::fill(at, at + (1u << (kBits - l)), uint32_t(l) | (sym << 8));
        continue;
      }
      // One run of entries for each value of the extra bits.
      const int rest = kBits - l - size;
      for (uint32_t extra = 0; extra < (1u << size); ++extra) {
        const int32_t value = size ? Extend(extra, size) : 0;
        const uint32_t e = uint32_t(l + size) | kEntryCombined | (sym << 8) | (uint32_t(value) << 16);
        std::fill(at + (extra << rest), at + ((extra + 1) << rest), e);
      }
    }
  }
}

}  // namespace

void DJPEG_build_fast_tables(const DjpegContext* ctx, DjpegFastTables* fast) {
  for (int i = 0; i < 2; ++i) {
    BuildFastTable(&ctx->dcTables[i], true, &fast->dc[i]);
    BuildFastTable(&ctx->acTables[i], false, &fast->ac[i]);
  }
}

namespace {

// A corrupt block whose AC runs wrap round the block again and again (the
// zero bits after EOI never run out) ends the MCU as undecodable after this
// many symbols; a well-formed block has at most 63.
constexpr int kMaxAcSymbols = 256;

// The bit reader's state. Not the shared MsbBitReader: entropy-coded JPEG
// data drop the 0x00 stuffed after every 0xFF and end at a marker, so bytes
// are filtered as they are read.
//
// `left` is the byte-at-a-time reader's count (see DjpegStream): every read
// of n bits is preceded by Ensure(n) exactly where that reader made sure of
// them, and bits are taken only while it holds them. The bits it does not
// hold yet are fetched ahead (`spare` of them), up to eight bytes at once
// while none of them is 0xFF.
struct HeldBits {
  uint64_t buffer;  // unread bits from the top
  int32_t left;
  int32_t spare;
};

struct ByteSource {
  const uint8_t* cur;
  const uint8_t* end;
  int32_t stop;
  int32_t status;  // the last fill's answer
};

// Whether none of the eight bytes of w is 0xFF.
inline bool NoFF(uint64_t w) {
  const uint64_t inverted = ~w;  // a 0xFF byte becomes a zero byte
  return !((inverted - 0x0101010101010101u) & ~inverted & 0x8080808080808080u);
}

// Fetches bytes while a whole one fits the buffer, or up to the stop.
void Fetch(HeldBits* h, ByteSource* src) {
  int held = h->left + h->spare;
  const uint8_t* cur = src->cur;
  const uint8_t* const end = src->end;
  while (held <= 56) {
    if (end - cur >= 8) {
      const uint64_t w = load_be64(cur);
      if (NoFF(w)) {
        // Whole bytes advance the reader; the bits of the next byte that
        // fit in as well are the ones it ORs in again when it gets there.
        h->buffer |= w >> held;
        const int bytes = (63 - held) >> 3;
        cur += bytes;
        held += 8 * bytes;
        break;
      }
    }
    if (cur >= end) {
      src->stop = DJPEG_STOP_END;
      break;
    }
    const uint32_t b = *cur;
    if (b == 0xFF) {
      const uint8_t* p = cur + 1;
      while (p < end && *p == 0xFF) ++p;
      if (p >= end) {
        src->stop = DJPEG_STOP_END;
        break;
      }
      if (*p != 0) {
        src->stop = *p == 0xD9 ? DJPEG_STOP_EOI : DJPEG_STOP_MARKER;
        break;
      }
      cur = p + 1;
    } else {
      ++cur;
    }
    h->buffer |= uint64_t(b) << (56 - held);
    held += 8;
  }
  src->cur = cur;
  h->spare = held - h->left;
}

// The byte-at-a-time reader would now read bytes until it holds 25 bits or
// more, and the bits fetched ahead do not cover them: fetch more, or meet
// the stop as that reader would, with every byte before it read.
[[gnu::noinline]] int32_t FillFromSource(HeldBits* h, ByteSource* src, int need) {
  const int wanted = h->left + ((32 - h->left) & ~7);
  if (src->stop == DJPEG_STOP_NONE) Fetch(h, src);
  if (wanted <= h->left + h->spare) {
    h->spare -= wanted - h->left;
    h->left = wanted;
    return DJPEG_OK;
  }
  h->left += h->spare;
  h->spare = 0;
  switch (src->stop) {
    case DJPEG_STOP_EOI:
      // The bits still held stay, zeros follow them; the reader stays at the
      // marker, so later fills pad again.
      h->left = 32;
      h->spare = 32;
      return DJPEG_OK;
    case DJPEG_STOP_MARKER:
      return DJPEG_ERR_MCU;
    default:
      return h->left >= need ? DJPEG_OK : DJPEG_ERR_BUFFER;
  }
}

// The same, first on the common case: eight bytes without 0xFF ahead. The
// bits go in and out by value (in registers), the answer to src->status.
[[gnu::noinline]] HeldBits FillSlow(HeldBits h, ByteSource* src, int need) {
  const uint8_t* const cur = src->cur;
  if (src->stop == DJPEG_STOP_NONE && src->end - cur >= 8) {
    const uint64_t w = load_be64(cur);
    const int held = h.left + h.spare;
    if (NoFF(w) && held <= 56) {
      const int bytes = (63 - held) >> 3;
      const int add = (32 - h.left) & ~7;
      src->cur = cur + bytes;
      src->status = DJPEG_OK;
      return {h.buffer | (w >> held), h.left + add, h.spare + 8 * bytes - add};
    }
  }
  HeldBits general = h;  // h itself stays in registers
  src->status = FillFromSource(&general, src, need);
  return general;
}

// The reader as the MCU decoder uses it: the held bits in registers, the
// byte source and the fetching out of line.
class BitReader {
 public:
  BitReader(const HeldBits& h, ByteSource* src)
      : buffer_(h.buffer), left_(h.left), spare_(h.spare), src_(src) {}
  HeldBits Held() const { return {buffer_, left_, spare_}; }

  // Makes at least `need` (<= 16) bits available.
  [[gnu::always_inline]] int32_t Ensure(int need) {
    if (left_ >= need) [[likely]]
      return DJPEG_OK;
    const int add = (32 - left_) & ~7;  // bytes up to 25 bits or more
    if (add <= spare_) [[likely]] {
      left_ += add;
      spare_ -= add;
      return DJPEG_OK;
    }
    const HeldBits h = FillSlow({buffer_, left_, spare_}, src_, need);
    buffer_ = h.buffer;
    left_ = h.left;
    spare_ = h.spare;
    return src_->status;
  }

  int Left() const { return left_; }
  // The next kDjpegFastBits bits (zeros past the data).
  uint32_t PeekFast() const { return uint32_t(buffer_ >> (64 - kDjpegFastBits)); }
  void Skip(int n) {
    buffer_ <<= n;
    left_ -= n;
  }
  // n in 1..16.
  uint32_t Take(int n) {
    const uint32_t v = uint32_t(buffer_ >> (64 - n));
    Skip(n);
    return v;
  }

  // The next symbol of `t` once Ensure(8) has answered DJPEG_OK, or a
  // negative error code: the 8-bit lookahead, then codes longer than 8 bits
  // one bit at a time past the first eight.
  int32_t Symbol(const DjpegHuffTable* t) {
    const uint32_t look = uint32_t(buffer_ >> 56);
    const int n = t->lookNbits[look];
    if (n > 0) {
      Skip(n);
      return t->lookSym[look];
    }
    int32_t code = int32_t(Take(8));
    int l = 8;
    while (code > t->maxcode[l]) {
      int32_t r = Ensure(1);
      if (r != DJPEG_OK) return r;
      code = (code << 1) | int32_t(Take(1));
      ++l;
    }
    if (l == 17) return 0;  // no such code: decoding goes on with symbol 0
    int32_t index = code + t->valoffset[l];
    return index >= 0 && index < 256 ? t->huffval[index] : 0;
  }

 private:
  uint64_t buffer_;
  int32_t left_;
  int32_t spare_;
  ByteSource* src_;
};

// An entry answers for its bits when the byte-at-a-time reader holds them
// all (it would not have filled on the way through them).
inline bool Answers(int n, const BitReader& br) { return uint32_t(n - 1) < uint32_t(br.Left()); }

[[gnu::always_inline]] inline int32_t DecodeBlocks(DjpegContext* ctx, const DjpegFastTables* fast,
                                                   int16_t (*blocks)[64], BitReader& br,
                                                   const uint8_t* predictors) {
  for (int i = 0; i < 6; ++i) {
    const int tbl = i < 4 ? 0 : 1;
    int16_t* block = blocks[i];

    int32_t r = br.Ensure(8);
    if (r != DJPEG_OK) return r;
    uint32_t e = fast->dc[tbl].entry[br.PeekFast()];
    int n = int(e & 31);
    uint32_t diff;
    if (Answers(n, br) && (e & kEntryCombined)) {
      br.Skip(n);
      diff = uint32_t(int32_t(e) >> 16);
    } else {
      int32_t sym;
      if (Answers(n, br)) {
        br.Skip(n);
        sym = int32_t(e >> 8) & 255;
      } else {
        sym = br.Symbol(&ctx->dcTables[tbl]);
        if (sym < 0) return sym;
      }
      if (sym > 15) return DJPEG_ERR_MCU;  // DC tables hold sizes 0..15 only
      diff = 0;
      if (sym > 0) {
        r = br.Ensure(sym);
        if (r != DJPEG_OK) return r;
        diff = uint32_t(Extend(br.Take(sym), sym));
      }
    }
    const uint32_t pred = uint32_t(ctx->dcPred[predictors[i]]) + diff;
    ctx->dcPred[predictors[i]] = int32_t(pred);
    block[0] = int16_t(uint16_t(pred));

    const uint32_t* const acEntry = fast->ac[tbl].entry;
    int budget = kMaxAcSymbols;
    for (uint32_t k = 1; k < 64;) {
      if (--budget < 0) [[unlikely]]
        return DJPEG_ERR_MCU;
      r = br.Ensure(8);
      if (r != DJPEG_OK) [[unlikely]]
        return r;
      e = acEntry[br.PeekFast()];
      n = int(e & 31);
      if (Answers(n, br)) [[likely]] {
        br.Skip(n);
        if (e & kEntryCombined) [[likely]] {
          k = (k + ((e >> 12) & 15)) & 63;
          block[kDjpegNaturalOrder[k]] = int16_t(int32_t(e) >> 16);
          ++k;
          continue;
        }
      } else {
        int32_t rs = br.Symbol(&ctx->acTables[tbl]);
        if (rs < 0) return rs;
        e = uint32_t(rs) << 8;
      }
      const uint32_t run = (e >> 12) & 15;
      const int size = int(e >> 8) & 15;
      if (size > 0) {
        k = (k + run) & 63;
        r = br.Ensure(size);
        if (r != DJPEG_OK) return r;
        block[kDjpegNaturalOrder[k]] = int16_t(Extend(br.Take(size), size));
        ++k;
      } else if (run == 15) {
        k += 16;
      } else {
        break;
      }
    }
  }
  return DJPEG_OK;
}

}  // namespace

int32_t DJPEG_decode_mcu(DjpegContext* ctx, const DjpegFastTables* fast, int16_t (*blocks)[64],
                         DjpegStream* s, const uint8_t* predictors) {
  ByteSource src{s->cur, s->start + (s->size > 0 ? s->size : 0), s->stop, DJPEG_OK};
  BitReader br({s->bitBuffer, s->bitsLeft, s->bitsSpare}, &src);
  const int32_t r = DecodeBlocks(ctx, fast, blocks, br, predictors);
  const HeldBits h = br.Held();
  s->bitBuffer = h.buffer;
  s->bitsLeft = h.left;
  s->bitsSpare = h.spare;
  s->cur = src.cur;
  s->stop = src.stop;
  return r;
}

}  // namespace nqmvr
