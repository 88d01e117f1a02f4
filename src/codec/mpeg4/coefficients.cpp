// Transform-coefficient events (the intra and inter VLCs with their three
// escape modes) and the inter decoders that dequantise on the fly.
#include "codec/mpeg4/coefficients.h"

#include "codec/mpeg4/vlc_tables.h"

namespace nqmvr::mpeg4 {

namespace {

inline int16_t Clamp2048(int32_t v) { return int16_t(v < -2048 ? -2048 : (v > 2047 ? 2047 : v)); }

}  // namespace

// One (last, run, level) event. An invalid code answers false with the
// reader moved past what was looked at.
bool mpeg4_read_event(MsbBitReader* r, bool intra, CoeffEvent* e) {
  const TcoefEntry* table = intra ? kTcoefIntra.data() : kTcoefInter.data();
  uint64_t w = r->peek64();
  TcoefEntry t = table[w >> (64 - kTcoefBits)];
  if (t.len == 0) {
    r->skip(kTcoefBits);
    return false;
  }
  if (t.level) {
    bool negative = (w >> (63 - t.len)) & 1;
    r->skip(t.len + 1u);
    e->last = t.last;
    e->run = t.run;
    e->level = negative ? -int32_t(t.level) : int32_t(t.level);
    return true;
  }
  // Escape: 7 code bits, then the mode.
  w <<= 7;
  if (!(w >> 63) || !((w >> 62) & 1)) {
    // Mode 1 ("0"): level offset; mode 2 ("10"): run offset.
    const bool mode1 = !(w >> 63);
    const uint32_t modeBits = mode1 ? 1 : 2;
    w <<= modeBits;
    t = table[w >> (64 - kTcoefBits)];
    if (t.len == 0 || t.level == 0) {
      r->skip(7 + modeBits + kTcoefBits);
      return false;
    }
    bool negative = (w >> (63 - t.len)) & 1;
    r->skip(7 + modeBits + t.len + 1);
    int32_t level = t.level, run = t.run;
    if (mode1)
      level += mpeg4_lmax(intra, t.last, t.run);
    else
      run += mpeg4_rmax(intra, t.last, t.level) + 1;
    e->last = t.last;
    e->run = run;
    e->level = negative ? -level : level;
    return true;
  }
  // Mode 3 ("11"): last (1), run (6), marker, level (12), marker.
  uint32_t v = uint32_t(w >> 32) << 2;  // the 30 bits after the mode
  e->last = int32_t(v >> 31);
  e->run = int32_t((v >> 25) & 63);
  e->level = int32_t(int16_t(uint16_t(((v >> 12) & 0xFFF) << 4))) >> 4;
  r->skip(30);
  return true;
}

int32_t mpeg4_decode_intra_coeffs(MsbBitReader* r, int16_t* block, const uint8_t* scan,
                                  int32_t start) {
  int32_t p = start;
  for (;;) {
    CoeffEvent e;
    if (!mpeg4_read_event(r, true, &e)) return -1;
    p += e.run;
    if (p > 63) return 0;
    block[scan[p]] = int16_t(e.level);
    ++p;
    if (e.last) return 0;
  }
}

// Both inter decoders stop the macroblock's remaining blocks once an event
// falls past position 63 or a code is invalid.
void mpeg4_decode_inter_coeffs_h263(MsbBitReader* r, int16_t* blocks, int32_t count,
                                    const uint8_t* scan, int32_t q, const int16_t*) {
  const int32_t add = (q & 1) ? q : q - 1;
  for (int32_t b = 0; b < count; ++b) {
    int16_t* block = blocks + 64 * b;
    int32_t p = 0;
    for (;;) {
      CoeffEvent e;
      if (!mpeg4_read_event(r, false, &e)) return;
      p += e.run;
      if (p > 63) return;
      int32_t mag = e.level < 0 ? -e.level : e.level;
      int32_t v = 2 * q * mag + add;
      block[scan[p]] = Clamp2048(e.level < 0 ? -v : v);
      ++p;
      if (e.last) break;
    }
  }
}

void mpeg4_decode_inter_coeffs_mpeg(MsbBitReader* r, int16_t* blocks, int32_t count,
                                    const uint8_t* scan, int32_t q, const int16_t* interMatrix) {
  for (int32_t b = 0; b < count; ++b) {
    int16_t* block = blocks + 64 * b;
    int32_t p = 0;
    uint32_t parity = 0;
    bool stop = false;
    for (;;) {
      CoeffEvent e;
      if (!mpeg4_read_event(r, false, &e)) {
        stop = true;
        break;
      }
      p += e.run;
      if (p > 63) {
        stop = true;
        break;
      }
      const int32_t k = scan[p];
      int32_t mag = e.level < 0 ? -e.level : e.level;
      int32_t v = ((2 * mag + 1) * interMatrix[k] * q) >> 4;
      int16_t s = Clamp2048(e.level < 0 ? -v : v);
      block[k] = s;
      ++p;
      if (e.last) break;
    }
    for (int i = 0; i < 64; ++i) parity ^= uint32_t(block[i]);
    if (!(parity & 1)) block[63] = int16_t(block[63] ^ 1);
    if (stop) return;
  }
}

}  // namespace nqmvr::mpeg4
