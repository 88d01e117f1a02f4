// Carving: aligned parts inside the block, the size query matches the real
// layout, and a short block is reported before any part is used.
#include "common/arena.h"

#include <gtest/gtest.h>

#include <vector>

namespace nqmvr {
namespace {

uint64_t CarveLayout(Arena& a, std::vector<uint8_t*>* parts) {
  for (uint64_t n : {uint64_t(1), uint64_t(64), uint64_t(100), uint64_t(4096), uint64_t(0), uint64_t(7)}) {
    uint8_t* p = a.carve(n);
    if (parts) parts->push_back(p);
  }
  return a.used();
}

TEST(Arena, PartsAreAlignedAndInsideTheBlock) {
  Arena measure;
  CarveLayout(measure, nullptr);
  EXPECT_FALSE(measure.fits());
  std::vector<uint8_t> block(measure.required_block_size() + 3);
  for (size_t lead = 0; lead < 4; ++lead) {
    Arena a(block.data() + lead, measure.required_block_size());
    std::vector<uint8_t*> parts;
    CarveLayout(a, &parts);
    ASSERT_TRUE(a.fits()) << lead;
    for (uint8_t* p : parts) {
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % Arena::kAlign, 0u);
      EXPECT_GE(p, block.data() + lead);
      EXPECT_LE(p, block.data() + block.size());
    }
  }
}

TEST(Arena, ShortBlockFailsFromThePartThatDoesNotFit) {
  alignas(64) uint8_t block[256];
  Arena a(block, sizeof block);
  EXPECT_NE(a.carve(128), nullptr);
  EXPECT_EQ(a.carve(129), nullptr);
  EXPECT_EQ(a.carve(1), nullptr);  // stays failed
  EXPECT_FALSE(a.fits());
  Arena huge(block, sizeof block);
  EXPECT_EQ(huge.carve(UINT64_MAX - 10), nullptr);
  EXPECT_FALSE(huge.fits());
}

// The H.264 decoders' rule: parts while the used bytes stay strictly below
// the block size.
TEST(Arena, PartsEndingBelowStayStrictlyUnderTheBlockSize) {
  alignas(64) uint8_t block[320];
  Arena a = Arena::EndingBelow(block, 256);
  EXPECT_EQ(a.carve(64), block);
  EXPECT_EQ(a.carve(100), block + 64);  // 64 + 128 < 256
  EXPECT_EQ(a.used(), 192u);
  EXPECT_EQ(a.carve(1), nullptr);  // 192 + 64 is not below 256
  EXPECT_FALSE(a.fits());
  Arena b = Arena::EndingBelow(block, 257);
  EXPECT_NE(b.carve(64), nullptr);
  EXPECT_EQ(b.carve(129), block + 64);  // 129 rounds to 192; 256 < 257
  EXPECT_TRUE(b.fits());
  Arena none = Arena::EndingBelow(nullptr, 256);
  EXPECT_EQ(none.carve(1), nullptr);  // no block: nothing handed out
  EXPECT_FALSE(none.fits());
  Arena empty = Arena::EndingBelow(block, 0);
  EXPECT_EQ(empty.carve(1), nullptr);
  Arena huge = Arena::EndingBelow(block, 0xFFFFFFFFu);
  EXPECT_EQ(huge.carve(UINT64_MAX - 10), nullptr);
  EXPECT_FALSE(huge.fits());
}

}  // namespace
}  // namespace nqmvr
