// The library's one reader of most-significant-bit-first data: video
// bitstreams (H.264 both decoders, MPEG-4 visual), sequence-header readers of
// the container parsers, and MPEG audio frames.
//
// Reads look through a 64-bit window, so any read of up to 32 bits at any bit
// offset is one load. Bytes at or after the end read as zero and are never
// touched; once the position passes the end, overrun() stays true (the
// position is kept bounded so it can't wrap). A caller checks overrun() where
// a structure ends, not after every read.
//
// JPEG (stuffed 0xFF bytes and markers inside the entropy data) and G.722.1
// (16-bit words) keep readers of their own: their bit order or byte handling
// differs from plain MSB-first bytes.
#pragma once
#include <cstddef>
#include <cstdint>

namespace nqmvr {

struct MsbBitReader {
  const uint8_t* data = nullptr;
  uint32_t length = 0;  // bytes
  uint64_t pos = 0;     // bits from data[0]

  MsbBitReader() = default;
  MsbBitReader(const uint8_t* d, uint32_t len) { reset(d, len); }

  void reset(const uint8_t* d, uint32_t len) {
    data = d;
    length = d ? len : 0;
    pos = 0;
  }

  // The 64 bits from the current position (zero bits past the end).
  uint64_t peek64() const {
    uint64_t byte = pos >> 3;
    uint32_t shift = uint32_t(pos & 7);
    uint64_t w;
    if (byte + 8 <= length) {
      const uint8_t* p = data + byte;
      w = (uint64_t(p[0]) << 56) | (uint64_t(p[1]) << 48) | (uint64_t(p[2]) << 40) |
          (uint64_t(p[3]) << 32) | (uint64_t(p[4]) << 24) | (uint64_t(p[5]) << 16) |
          (uint64_t(p[6]) << 8) | uint64_t(p[7]);
    } else {
      w = 0;
      for (uint32_t i = 0; i < 8; ++i)
        if (byte + i < length) w |= uint64_t(data[byte + i]) << (56 - 8 * i);
    }
    return w << shift;  // at most 7 low bits lost: 57 valid bits remain
  }

  // The next 32 bits, MSB first.
  uint32_t peek32() const { return uint32_t(peek64() >> 32); }

  // n in 0..32.
  uint32_t peek(uint32_t n) const { return n ? uint32_t(peek64() >> (64 - n)) : 0; }

  // How far past the end the position still counts exactly: callers that
  // compare positions with ends of their own (a granule's bit count) see
  // the true position after any overrun a stream can cause.
  static constexpr uint64_t kExactOverrunBytes = 1u << 20;

  void skip(uint32_t n) {
    pos += n;
    // Far past the end every read is zero anyway; keep the position bounded.
    uint64_t cap = (uint64_t(length) + kExactOverrunBytes) * 8;
    if (pos > cap) pos = cap;
  }

  // n in 0..32.
  uint32_t read(uint32_t n) {
    uint32_t v = peek(n);
    skip(n);
    return v;
  }

  uint32_t read_bit() { return read(1); }

  // Unsigned Exp-Golomb ue(v). A code of 32 or more leading zeros cannot be
  // represented: it reads as 0xFFFFFFFF with the position moved past the
  // zeros it saw (callers refuse the value).
  uint32_t read_ue() {
    uint64_t w = peek64();
    if (w >> 32) {
      uint32_t z = uint32_t(__builtin_clzll(w));  // 0..31
      uint32_t len = 2 * z + 1;
      if (len <= 57) {
        skip(len);
        return uint32_t((w >> (64 - len)) - 1);
      }
      skip(z + 1);
      uint64_t v = (uint64_t(1) << z) | read(z);
      return uint32_t(v - 1);
    }
    skip(32);
    return 0xFFFFFFFFu;
  }

  // Signed Exp-Golomb se(v): k odd -> (k + 1) / 2, k even -> -(k / 2). The
  // unrepresentable code (read_ue's 0xFFFFFFFF) reads as INT32_MAX.
  int32_t read_se() {
    uint32_t k = read_ue();
    if (k == 0xFFFFFFFFu) return INT32_MAX;
    if (k & 1) return int32_t((uint64_t(k) + 1) / 2);
    return -int32_t(k / 2);
  }

  // Bits left before the end (0 once past it).
  uint64_t bits_left() const {
    uint64_t end = uint64_t(length) * 8;
    return pos < end ? end - pos : 0;
  }

  bool overrun() const { return pos > uint64_t(length) * 8; }

  bool byte_aligned() const { return (pos & 7) == 0; }
  void align() { skip(uint32_t((8 - (pos & 7)) & 7)); }
  uint32_t byte_pos() const { return uint32_t(pos >> 3); }
};

}  // namespace nqmvr
