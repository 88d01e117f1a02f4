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

// The counted rule of the H.264 decoders: parts while the count stays
// strictly below the block size; the count keeps growing after a miss.
TEST(Arena, CountedPartsEndStrictlyBelowTheBlockSize) {
  alignas(64) uint8_t block[256];
  uint32_t used = 64;
  EXPECT_EQ(CarveCountedPart(block, 256, &used, 100), block + 64);  // 64 + 128 < 256
  EXPECT_EQ(used, 192u);
  EXPECT_EQ(CarveCountedPart(block, 256, &used, 1), nullptr);  // 192 + 64 is not below 256
  EXPECT_EQ(used, 256u);
  used = 64;
  EXPECT_EQ(CarveCountedPart(block, 257, &used, 129), block + 64);  // 129 rounds to 192
  EXPECT_EQ(used, 256u);
  used = 0;
  EXPECT_EQ(CarveCountedPart(nullptr, 256, &used, 1), nullptr);  // no block: nothing handed out
  used = 0xFFFFFF00u;
  EXPECT_EQ(CarveCountedPart(block, 0xFFFFFFFFu, &used, UINT64_MAX - 10), nullptr);
  EXPECT_EQ(used, 0xFFFFFFFFu);
}

}  // namespace
}  // namespace nqmvr
