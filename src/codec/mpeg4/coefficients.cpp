// Transform-coefficient events (the intra and inter VLCs with their three
// escape modes) and the inter decoders that dequantise on the fly.
#include "codec/mpeg4/coefficients.h"

#include "codec/mpeg4/vlc_tables.h"

namespace nqmvr::mpeg4 {

namespace {

inline int16_t Clamp2048(int32_t v) { return int16_t(v < -2048 ? -2048 : (v > 2047 ? 2047 : v)); }

// v with the sign of mask (0 or -1), without a branch: signs of levels are
// as likely as not, a branch on them mispredicts half the time.
inline int32_t WithSign(int32_t v, int32_t mask) { return (v ^ mask) - mask; }

// The next bits of a reader held in a register while events are read: the
// reader's position moves with every event (skip), the window shifts along
// and is looked up again from the reader only when fewer bits remain than
// the longest event needs. Bits past the end read as zero either way, so
// events, positions and the overrun flag are those of reading the reader
// directly.
class EventWindow {
 public:
  explicit EventWindow(MsbBitReader& r) : r_(r) { Reload(); }
  uint64_t bits() const { return w_; }
  void Consume(uint32_t n) {
    r_.skip(n);
    w_ <<= n;
    valid_ -= n;
    if (valid_ < kLongestEvent) Reload();
  }

 private:
  // An escape of mode 3: 7 + 2 + 21 bits.
  static constexpr uint32_t kLongestEvent = 30;
  void Reload() {
    w_ = r_.peek64();
    valid_ = 64 - uint32_t(r_.pos & 7);  // peek64 drops the bits before the position
  }
  MsbBitReader& r_;
  uint64_t w_;
  uint32_t valid_;
};

// One (last, run, level) event from the window, moved past it. An invalid
// code answers false with the window moved past what was looked at.
template <bool Intra>
[[gnu::always_inline]] inline bool ReadEvent(EventWindow& win, CoeffEvent* e) {
  const TcoefEntry* table = Intra ? kTcoefIntra.data() : kTcoefInter.data();
  uint64_t w = win.bits();
  TcoefEntry t = table[w >> (64 - kTcoefBits)];
  if (t.len == 0) [[unlikely]] {
    win.Consume(kTcoefBits);
    return false;
  }
  if (t.level) [[likely]] {
    const int32_t sign = -int32_t((w >> (63 - t.len)) & 1);
    win.Consume(t.len + 1u);
    e->last = t.last;
    e->run = t.run;
    e->level = WithSign(t.level, sign);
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
      win.Consume(7 + modeBits + kTcoefBits);
      return false;
    }
    const int32_t sign = -int32_t((w >> (63 - t.len)) & 1);
    win.Consume(7 + modeBits + t.len + 1);
    int32_t level = t.level, run = t.run;
    if (mode1)
      level += mpeg4_lmax(Intra, t.last, t.run);
    else
      run += mpeg4_rmax(Intra, t.last, t.level) + 1;
    e->last = t.last;
    e->run = run;
    e->level = WithSign(level, sign);
    return true;
  }
  // Mode 3 ("11"): last (1), run (6), marker, level (12), marker.
  uint32_t v = uint32_t(w >> 32) << 2;  // the bits after the mode
  e->last = int32_t(v >> 31);
  e->run = int32_t((v >> 25) & 63);
  e->level = int32_t(int16_t(uint16_t(((v >> 12) & 0xFFF) << 4))) >> 4;
  win.Consume(30);
  return true;
}

int32_t IntraCoeffs(MsbBitReader& r, int16_t* block, const uint8_t* scan, int32_t start) {
  EventWindow win(r);
  int32_t p = start;
  for (;;) {
    CoeffEvent e;
    if (!ReadEvent<true>(win, &e)) return -1;
    p += e.run;
    if (p > 63) return 0;
    block[scan[p]] = int16_t(e.level);
    ++p;
    if (e.last) return 0;
  }
}

// Both inter decoders stop the macroblock's remaining blocks once an event
// falls past position 63 or a code is invalid.
void InterCoeffsH263(MsbBitReader& r, int16_t* blocks, int32_t count, const uint8_t* scan,
                     int32_t q) {
  EventWindow win(r);
  const int32_t add = (q & 1) ? q : q - 1;
  for (int32_t b = 0; b < count; ++b) {
    int16_t* block = blocks + 64 * b;
    int32_t p = 0;
    for (;;) {
      CoeffEvent e;
      if (!ReadEvent<false>(win, &e)) return;
      p += e.run;
      if (p > 63) return;
      const int32_t sign = e.level >> 31;
      block[scan[p]] = Clamp2048(WithSign(2 * q * WithSign(e.level, sign) + add, sign));
      ++p;
      if (e.last) break;
    }
  }
}

void InterCoeffsMpeg(MsbBitReader& r, int16_t* blocks, int32_t count, const uint8_t* scan,
                     int32_t q, const int16_t* interMatrix) {
  EventWindow win(r);
  for (int32_t b = 0; b < count; ++b) {
    int16_t* block = blocks + 64 * b;
    int32_t p = 0;
    uint32_t parity = 0;
    bool stop = false;
    for (;;) {
      CoeffEvent e;
      if (!ReadEvent<false>(win, &e)) {
        stop = true;
        break;
      }
      p += e.run;
      if (p > 63) {
        stop = true;
        break;
      }
      const int32_t k = scan[p];
      const int32_t sign = e.level >> 31;
      const int32_t v = ((2 * WithSign(e.level, sign) + 1) * interMatrix[k] * q) >> 4;
      block[k] = Clamp2048(WithSign(v, sign));
      ++p;
      if (e.last) break;
    }
    for (int i = 0; i < 64; ++i) parity ^= uint32_t(block[i]);
    if (!(parity & 1)) block[63] = int16_t(block[63] ^ 1);
    if (stop) return;
  }
}

}  // namespace

bool mpeg4_read_event(MsbBitReader* r, bool intra, CoeffEvent* e) {
  EventWindow win(*r);
  return intra ? ReadEvent<true>(win, e) : ReadEvent<false>(win, e);
}

// The block loops read through a local copy of the reader, so that its
// position stays in a register.
int32_t mpeg4_decode_intra_coeffs(MsbBitReader* r, int16_t* block, const uint8_t* scan,
                                  int32_t start) {
  MsbBitReader local = *r;
  const int32_t res = IntraCoeffs(local, block, scan, start);
  *r = local;
  return res;
}

void mpeg4_decode_inter_coeffs_h263(MsbBitReader* r, int16_t* blocks, int32_t count,
                                    const uint8_t* scan, int32_t q, const int16_t*) {
  MsbBitReader local = *r;
  InterCoeffsH263(local, blocks, count, scan, q);
  *r = local;
}

void mpeg4_decode_inter_coeffs_mpeg(MsbBitReader* r, int16_t* blocks, int32_t count,
                                    const uint8_t* scan, int32_t q, const int16_t* interMatrix) {
  MsbBitReader local = *r;
  InterCoeffsMpeg(local, blocks, count, scan, q, interMatrix);
  *r = local;
}

}  // namespace nqmvr::mpeg4
