// Huffman decoding of the scan: derived tables from DHT (T.81 annex C), the
// bit reader with an 8-bit lookahead, and the six blocks of one MCU.

#include "codec/jpeg/djpeg_context.h"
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

// A corrupt block whose AC runs wrap round the block again and again (the
// zero bits after EOI never run out) ends the MCU as undecodable after this
// many symbols; a well-formed block has at most 63.
constexpr int kMaxAcSymbols = 256;

// The bit reader, working on a local copy of the stream state. Not the
// shared MsbBitReader: entropy-coded JPEG data drop the 0x00 stuffed after
// every 0xFF and end at a marker, so bytes are filtered as they are read.
class BitReader {
 public:
  explicit BitReader(DjpegStream* s)
      : s_(s), buffer_(s->bitBuffer), left_(s->bitsLeft), cur_(s->cur),
        end_(s->start + (s->size > 0 ? s->size : 0)) {}
  ~BitReader() {
    s_->bitBuffer = buffer_;
    s_->bitsLeft = left_;
    s_->cur = cur_;
  }

  // Makes at least `need` (<= 25) bits available.
  int32_t Ensure(int need) { return left_ >= need ? DJPEG_OK : Fill(need); }

  uint32_t Peek8() const { return (buffer_ >> (left_ - 8)) & 0xFF; }
  void Skip(int n) { left_ -= n; }
  uint32_t Take(int n) {
    left_ -= n;
    return (buffer_ >> left_) & ((1u << n) - 1);
  }

  // The next symbol of `t`, or a negative error code.
  int32_t Symbol(const DjpegHuffTable* t) {
    int32_t r = Ensure(8);
    if (r != DJPEG_OK) return r;
    uint32_t look = Peek8();
    int n = t->lookNbits[look];
    if (n > 0) {
      Skip(n);
      return t->lookSym[look];
    }
    return DJPEG_huff_decode(t);
  }

 private:
  // Codes longer than 8 bits, one bit at a time past the first eight.
  int32_t DJPEG_huff_decode(const DjpegHuffTable* t) {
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

  int32_t Fill(int need) {
    while (left_ < 25) {
      if (cur_ >= end_) return left_ >= need ? DJPEG_OK : DJPEG_ERR_BUFFER;
      uint32_t b = *cur_;
      if (b == 0xFF) {
        const uint8_t* p = cur_ + 1;
        while (p < end_ && *p == 0xFF) ++p;
        if (p >= end_) return left_ >= need ? DJPEG_OK : DJPEG_ERR_BUFFER;
        if (*p == 0xD9) {
          // EOI: the bits still held stay, zeros follow them. The reader
          // stays at the marker, so later fills pad again.
          buffer_ = left_ > 0 ? buffer_ << (32 - left_) : 0;
          left_ = 32;
          return DJPEG_OK;
        }
        if (*p != 0) return DJPEG_ERR_MCU;
        cur_ = p + 1;
      } else {
        ++cur_;
      }
      buffer_ = (buffer_ << 8) | b;
      left_ += 8;
    }
    return DJPEG_OK;
  }

  DjpegStream* s_;
  uint32_t buffer_;
  int32_t left_;
  const uint8_t* cur_;
  const uint8_t* end_;
};

// T.81 EXTEND: the s-bit value r (s in 1..15) as a signed difference: with
// its top bit clear, r + 1 - 2^s. Without a branch, as the signs are random.
inline int32_t Extend(uint32_t r, int s) {
  const int32_t clear = int32_t((r >> (s - 1)) ^ 1u);
  return int32_t(r) + ((1 - (1 << s)) & -clear);
}

}  // namespace

int32_t DJPEG_decode_mcu(DjpegContext* ctx, int16_t (*blocks)[64], DjpegStream* s,
                         const uint8_t* predictors) {
  BitReader br(s);
  for (int i = 0; i < 6; ++i) {
    const int tbl = i < 4 ? 0 : 1;
    const DjpegHuffTable* dc = &ctx->dcTables[tbl];
    const DjpegHuffTable* ac = &ctx->acTables[tbl];
    int16_t* block = blocks[i];

    int32_t sym = br.Symbol(dc);
    if (sym < 0) return sym;
    if (sym > 15) return DJPEG_ERR_MCU;  // DC tables hold sizes 0..15 only
    uint32_t pred = uint32_t(ctx->dcPred[predictors[i]]);
    if (sym > 0) {
      int32_t r = br.Ensure(sym);
      if (r != DJPEG_OK) return r;
      pred += uint32_t(Extend(br.Take(sym), sym));
      ctx->dcPred[predictors[i]] = int32_t(pred);
    }
    block[0] = int16_t(uint16_t(pred));

    int symbols = 0;
    for (uint32_t k = 1; k < 64;) {
      if (++symbols > kMaxAcSymbols) return DJPEG_ERR_MCU;
      int32_t rs = br.Symbol(ac);
      if (rs < 0) return rs;
      uint32_t run = uint32_t(rs) >> 4;
      int size = rs & 15;
      if (size > 0) {
        k = (k + run) & 63;
        int32_t r = br.Ensure(size);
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

}  // namespace nqmvr
