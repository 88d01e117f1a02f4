// Reading the CAVLC residual codes of one block, shared by both H.264
// decoders: a look-ahead over the MSB-first reader (one 64-bit peek serves
// several codes, the bits used pass to the reader in one skip), and the
// decoders of the coefficient token, levels, total_zeros and run_before from
// the bits it shows. Each decoder builds its own coefficient-token and
// total_zeros tables (from h264_cavlc_codes.h) and decides what a broken
// code means for its stream; the decoders here only report it.
#pragma once
#include <array>
#include <cstdint>

#include "codec/shared/h264_cavlc_codes.h"
#include "common/bit_reader.h"

namespace nqmvr::h264k::cavlc {

// Look-ahead over the bit reader: the bits used are passed on in one step
// (the same position as code-by-code skips, which the reader also bounds).
class LookAhead {
 public:
  explicit LookAhead(MsbBitReader* br) : br_(br), window_(br->peek64()) {}
  ~LookAhead() { br_->skip(used_); }
  LookAhead(const LookAhead&) = delete;
  LookAhead& operator=(const LookAhead&) = delete;

  // The next bits of the stream from the top bit down, at least n of them
  // (n <= 57) valid: a peek gives 57 or more.
  uint64_t Next(uint32_t n) {
    if (used_ + n > 57) {
      br_->skip(used_);
      window_ = br_->peek64();
      used_ = 0;
    }
    return window_ << used_;
  }
  void Take(uint32_t n) { used_ += n; }

 private:
  MsbBitReader* br_;
  uint64_t window_;
  uint32_t used_ = 0;
};

// A coefficient token from the next 32 bits through a two-level table of
// (value, length) entries: the symbol 4 * TotalCoeff + TrailingOnes, or -1
// for no code. *length is the bits the code takes (without a code: 0, or 8
// when the first level led to a second).
inline int32_t DecodeCoeffToken(uint32_t w, const int16_t (*entries)[2], uint32_t* length) {
  const int16_t* e = entries[w >> 24];
  if (e[1] > 0) {
    *length = uint32_t(e[1]);
    return e[0];
  }
  *length = 0;
  if (e[1] == 0) return -1;
  const int32_t m = -e[1];  // at most 8: the second level's bits follow the first 8
  *length = 8;
  const int16_t* s = entries[e[0] + int32_t((w << 8) >> (32 - m))];
  if (s[1] <= 0) return -1;
  *length = 8 + uint32_t(s[1]);
  return s[0];
}

// The chroma DC (nC = -1) coefficient token from the next 32 bits; -1 (and
// *length 0) for no code.
inline int32_t DecodeChromaDcToken(uint32_t w, uint32_t* length) {
  const uint32_t j = w >> 24;
  *length = kChromaDcTokenLookup.length[j];
  return *length ? kChromaDcTokenLookup.value[j] : -1;
}

// total_zeros for TotalCoeff t (1..15) through a decoder's lookup of
// kTotalZerosBits[t - 1] bits per t, entries (length, value).
inline int32_t DecodeTotalZeros(uint32_t w, const uint8_t* const* tables, int32_t t,
                                uint32_t* length) {
  const uint8_t* e = tables[t - 1] + 2 * (w >> (32 - kTotalZerosBits[t - 1]));
  *length = e[0];
  return e[1];
}

// Chroma DC total_zeros for TotalCoeff t (1..3); length 0 for no code.
inline int32_t DecodeChromaDcTotalZeros(uint32_t w, int32_t t, uint32_t* length) {
  const ShortLookup<3>& l = kChromaDcTzLookup[t - 1];
  const uint32_t j = w >> 29;
  *length = l.length[j];
  return l.value[j];
}

// run_before from the next 32 bits (only the first 11 count) with
// zerosLeft >= 1 remaining: the run, and *length the bits it takes. No code
// reads as 15 with 11 bits, larger than any remainder.
inline int32_t DecodeRunBefore(uint32_t w, int32_t zerosLeft, uint32_t* length) {
  if (zerosLeft <= 6) {
    const ShortLookup<3>& l = kRunBeforeLookup[zerosLeft - 1];
    const uint32_t j = w >> 29;
    *length = l.length[j];
    return l.value[j];
  }
  if (w >= 0x20000000u) {  // three-bit codes 001..111 give runs 6..0
    *length = 3;
    return 7 - int32_t(w >> 29);
  }
  // Longer codes: 0001 is 7, 00001 is 8, ... up to 14 with 11 bits.
  const int32_t z = w ? __builtin_clz(w) : 32;
  if (z > 10) {
    *length = 11;
    return 15;
  }
  *length = uint32_t(z + 1);
  return z + 4;
}

// One level code from the next bits w (28 or more valid) with the current
// suffixLength; `raised`: the first level after fewer than three trailing
// ones, whose code counts 2 more. A level takes at most 16 prefix and 12
// suffix bits. A prefix of sixteen or more zeros has no code: it is read as
// prefix 15 over 16 bits and *coded is cleared. *length receives the bits.
constexpr int32_t DecodeLevel(uint64_t w, int32_t suffixLength, bool raised, uint32_t* length,
                              bool* coded) {
  int32_t prefix;
  uint32_t used;
  if ((w >> 48) == 0) {
    prefix = 15;  // sixteen or more zero bits
    used = 16;
    *coded = false;
  } else {
    prefix = __builtin_clzll(w);  // below 16
    used = uint32_t(prefix + 1);
  }
  int32_t code = prefix << suffixLength;
  uint32_t suffixBits = 0;
  if (prefix == 14 && suffixLength == 0) {
    suffixBits = 4;
  } else if (prefix >= 15) {
    suffixBits = 12;
    if (suffixLength == 0) code += 15;
  } else {
    suffixBits = uint32_t(suffixLength);
  }
  if (suffixBits) code += int32_t(uint32_t((w << used) >> (64 - suffixBits)));
  *length = used + suffixBits;
  if (raised) code += 2;
  return (code & 1) ? (-code - 1) >> 1 : (code + 2) >> 1;
}

// The suffixLength after a level.
constexpr int32_t NextSuffixLength(int32_t suffixLength, int32_t level) {
  if (suffixLength == 0) suffixLength = 1;
  const int32_t mag = level < 0 ? -level : level;
  if (mag > (3 << (suffixLength - 1)) && suffixLength < 6) ++suffixLength;
  return suffixLength;
}

// The common level codes at once: for each suffixLength (0..6) and the
// next 8 bits, the level of a code that lies wholly in those bits (a prefix
// of at most 7 zeros and its suffix), its length (0: not such a code) and
// the suffixLength after it, as DecodeLevel and NextSuffixLength give them
// for a level that is not raised.
struct LevelShortcut {
  int8_t level;
  uint8_t length;
  uint8_t nextSuffixLength;
};
inline constexpr std::array<std::array<LevelShortcut, 256>, 7> MakeLevelShortcuts() {
  std::array<std::array<LevelShortcut, 256>, 7> out{};
  for (int32_t sl = 0; sl <= 6; ++sl)
    for (uint32_t b = 1; b < 256; ++b) {
      uint32_t length = 0;
      bool coded = true;
      const int32_t level = DecodeLevel(uint64_t(b) << 56, sl, false, &length, &coded);
      if (length <= 8)
        out[sl][b] = {int8_t(level), uint8_t(length), uint8_t(NextSuffixLength(sl, level))};
    }
  return out;
}
inline constexpr std::array<std::array<LevelShortcut, 256>, 7> kLevelShortcuts =
    MakeLevelShortcuts();

// Levels of one block after its coefficient token; levels[0] is the
// highest-frequency coefficient. The trailing ones' signs are read
// together. False when a level prefix had no code (see DecodeLevel; the
// levels are read on regardless).
inline bool ReadLevels(LookAhead& bits, int32_t total, int32_t trailing, int32_t* levels) {
  int32_t i = 0;
  bool coded = true;
  if (trailing > 0) {
    const uint64_t signs = bits.Next(3) >> (64 - trailing);
    bits.Take(uint32_t(trailing));
    for (; i < trailing; ++i) levels[i] = (signs >> (trailing - 1 - i)) & 1 ? -1 : 1;
  }
  int32_t suffixLength = (total > 10 && trailing < 3) ? 1 : 0;
  for (; i < total; ++i) {
    const uint64_t w = bits.Next(28);
    const bool raised = i == trailing && trailing < 3;
    if (!raised) {
      const LevelShortcut& e = kLevelShortcuts[uint32_t(suffixLength)][w >> 56];
      if (e.length) {
        levels[i] = e.level;
        bits.Take(e.length);
        suffixLength = e.nextSuffixLength;
        continue;
      }
    }
    uint32_t length = 0;
    const int32_t level = DecodeLevel(w, suffixLength, raised, &length, &coded);
    bits.Take(length);
    levels[i] = level;
    suffixLength = NextSuffixLength(suffixLength, level);
  }
  return coded;
}

// Runs of zeros in front of each of `total` levels with `zeros` in all;
// false when one exceeds what is left (runs then stops short).
inline bool ReadRuns(LookAhead& bits, int32_t total, int32_t zeros, int32_t* runs) {
  int32_t left = zeros;
  for (int32_t i = 0; i < total - 1; ++i) {
    int32_t run = 0;
    if (left > 0) {
      uint32_t length = 0;
      run = DecodeRunBefore(uint32_t(bits.Next(11) >> 32), left, &length);
      bits.Take(length);
      if (run > left) return false;
      left -= run;
    }
    runs[i] = run;
  }
  runs[total - 1] = left;
  return true;
}

}  // namespace nqmvr::h264k::cavlc
