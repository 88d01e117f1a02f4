// The shared CAVLC block reading: the level shortcuts against the level
// decoder code by code, on random bits.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "codec/shared/h264_cavlc_reading.h"

namespace nqmvr::h264k::cavlc {
namespace {

// A shortcut's level, length and next suffixLength hold whatever bits follow
// its code.
TEST(H264CavlcReading, LevelShortcutsHoldForAnyFollowingBits) {
  std::mt19937_64 rng(7);
  int shortcuts = 0;
  for (int32_t sl = 0; sl <= 6; ++sl)
    for (uint32_t b = 0; b < 256; ++b) {
      const LevelShortcut& e = kLevelShortcuts[uint32_t(sl)][b];
      for (int t = 0; t < 16; ++t) {
        const uint64_t w = (uint64_t(b) << 56) | (rng() >> 8);
        uint32_t length = 0;
        bool coded = true;
        const int32_t level = DecodeLevel(w, sl, false, &length, &coded);
        ASSERT_EQ(e.length != 0, length <= 8) << sl << " " << b;
        if (!e.length) continue;
        ASSERT_TRUE(coded);
        ASSERT_EQ(e.length, length) << sl << " " << b;
        ASSERT_EQ(e.level, level) << sl << " " << b;
        ASSERT_EQ(e.nextSuffixLength, NextSuffixLength(sl, level)) << sl << " " << b;
      }
      if (e.length) ++shortcuts;
    }
  EXPECT_GT(shortcuts, 0);
}

// ReadLevels (shortcuts and look-ahead) gives the levels, the answer and
// the position of a reading code by code, on random streams with runs of
// zero bits (long prefixes, escapes, prefixes without a code) and past
// their end.
TEST(H264CavlcReading, ReadLevelsMatchesCodeByCode) {
  std::mt19937 rng(11);
  for (int trial = 0; trial < 20000; ++trial) {
    std::vector<uint8_t> data(1 + rng() % 40);
    for (uint8_t& d : data) {
      const uint32_t r = rng() % 8;
      d = r < 3 ? 0 : (r == 3 ? uint8_t(1u << (rng() % 8)) : uint8_t(rng()));
    }
    const int32_t total = 1 + int32_t(rng() % 16);
    const int32_t trailing = int32_t(rng() % 4) < total ? int32_t(rng() % 4) : 0;
    const uint32_t start = rng() % 8;

    MsbBitReader a(data.data(), uint32_t(data.size()));
    a.skip(start);
    int32_t got[16];
    bool answer;
    {
      LookAhead bits(&a);
      answer = ReadLevels(bits, total, trailing, got);
    }

    MsbBitReader b(data.data(), uint32_t(data.size()));
    b.skip(start);
    int32_t want[16];
    bool coded = true;
    int32_t i = 0;
    for (; i < trailing; ++i) want[i] = b.read(1) ? -1 : 1;
    int32_t sl = (total > 10 && trailing < 3) ? 1 : 0;
    for (; i < total; ++i) {
      uint32_t length = 0;
      want[i] = DecodeLevel(b.peek64(), sl, i == trailing && trailing < 3, &length, &coded);
      b.skip(length);
      sl = NextSuffixLength(sl, want[i]);
    }
    ASSERT_EQ(answer, coded) << trial;
    ASSERT_EQ(a.pos, b.pos) << trial;
    for (int32_t k = 0; k < total; ++k) ASSERT_EQ(got[k], want[k]) << trial << " " << k;
  }
}

}  // namespace
}  // namespace nqmvr::h264k::cavlc
