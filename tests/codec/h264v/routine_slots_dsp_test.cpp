// Slot tables: every feature set fills all fourteen slots, each set's table
// is built once and handed out unchanged, and the four-tap words.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "codec/h264v/routine_slots.h"
#include "common/cpu_level.h"

namespace nqmvr::h264v {
namespace {

TEST(RoutineSlotsTest, NoFeaturesGivesPortableFormsEverywhere) {
  const H264RoutineSlots& s = H264_routinesFor(0);
  EXPECT_EQ(s.H264_idct4x4Add, H264_idct4x4Add_c);
  EXPECT_EQ(s.H264_idct4x4Add8x8, H264_idct4x4Add8x8_c);
  EXPECT_EQ(s.H264_idct8x8Add, H264_idct8x8Add_c);
  EXPECT_EQ(s.H264_chromaResidual8x8, H264_chromaResidual8x8_c);
  EXPECT_EQ(s.H264_lumaBilinear16x16, &H264_lumaBilinear16x16_c);
  EXPECT_EQ(s.H264_lumaSixTap16x16, &H264_lumaSixTap16x16_c);
  EXPECT_EQ(s.H264_lumaFourTap16x16, &H264_lumaFourTap16x16_c);
  EXPECT_EQ(s.H264_chromaPred8x8, &H264_chromaPred8x8_c);
  EXPECT_EQ(s.H264_average16x16, &H264_average16x16_c);
  EXPECT_EQ(s.H264_average8x8, &H264_average8x8_c);
  EXPECT_EQ(s.H264_deblockPictureLegacy, &H264_deblockPictureLegacy_c);
  EXPECT_EQ(s.H264_deblockMacroblock, H264_deblockMacroblock_c);
  EXPECT_EQ(s.H264_postFilterMacroblock, &H264_postFilterMacroblock_c);
  EXPECT_EQ(s.H264_averageLines, H264_averageLines_c);
}

#if defined(__i386__) || defined(__x86_64__) || defined(_M_IX86) || defined(_M_X64)
// The masks are passed in by hand and only addresses are compared, so none of the chosen routines
// is run here.
TEST(RoutineSlotsTest, TableOfFormsByHighestFeature) {
  // Only SSE2 forms are built: MMX and SSE keep the portable forms.
  for (uint32_t features : {CPU_FEATURE_MMX, CPU_FEATURE_MMX | CPU_FEATURE_SSE}) {
    const H264RoutineSlots& s = H264_routinesFor(features);
    EXPECT_EQ(s.H264_lumaSixTap16x16, &H264_lumaSixTap16x16_c) << features;
    EXPECT_EQ(s.H264_average16x16, &H264_average16x16_c) << features;
  }
  // SSE2 gives a mixed table: the slots checked against _sse2 names change, while the idct,
  // bilinear, four-tap and legacy deblocking slots checked below keep their portable forms. Giving
  // one of those an SSE2 form means changing its expectation here.
  const H264RoutineSlots& s =
      H264_routinesFor(CPU_FEATURE_MMX | CPU_FEATURE_SSE | CPU_FEATURE_SSE2);
  EXPECT_EQ(s.H264_lumaSixTap16x16, &H264_lumaSixTap16x16_sse2);
  EXPECT_EQ(s.H264_chromaPred8x8, &H264_chromaPred8x8_sse2);
  EXPECT_EQ(s.H264_average16x16, &H264_average16x16_sse2);
  EXPECT_EQ(s.H264_average8x8, &H264_average8x8_sse2);
  EXPECT_EQ(s.H264_averageLines, H264_averageLines_sse2);
  EXPECT_EQ(s.H264_idct4x4Add, H264_idct4x4Add_c);  // no 4x4 form on an SSE processor
  EXPECT_EQ(s.H264_lumaBilinear16x16, &H264_lumaBilinear16x16_c);
  EXPECT_EQ(s.H264_lumaFourTap16x16, &H264_lumaFourTap16x16_c);
  EXPECT_EQ(s.H264_deblockPictureLegacy, &H264_deblockPictureLegacy_c);
  EXPECT_EQ(s.H264_deblockMacroblock, H264_deblockMacroblock_sse2);
}
#endif

TEST(RoutineSlotsTest, EveryFeatureSetFillsEverySlotOnceForTheProcess) {
  for (uint32_t features = 0; features < kCpuFeatureSets; ++features) {
    SCOPED_TRACE(features);
    const H264RoutineSlots& first = H264_routinesFor(features);
    // Viewing the table as plain pointers lets the null check reach a slot added later without
    // naming it. This needs a struct made of pointers alone; a size that is no multiple of a
    // pointer makes raw smaller than the table and stops the build.
    void* raw[sizeof(first) / sizeof(void*)];
    static_assert(sizeof(raw) == sizeof(first));
    std::memcpy(raw, &first, sizeof(first));
    for (void* p : raw) EXPECT_NE(p, nullptr);
    // The same table, not a rewritten one, whenever it is asked for.
    EXPECT_EQ(&H264_routinesFor(features), &first);
    // Starts zeroed, so a slot that the fill leaves out stays null and differs from the finished
    // table in the byte comparison.
    H264RoutineSlots again{};
    H264_fillRoutines(again, features);
    EXPECT_EQ(std::memcmp(&first, &again, sizeof(first)), 0);
  }
}

TEST(RoutineSlotsTest, FourTapWordsAreAlignedTapMagnitudes) {
  ASSERT_NE(H264_fourTapWords, nullptr);
  // The first sixteen words take 32 bytes, so with the base on a 64-byte boundary the run of 32
  // words starts on a 32-byte one.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(H264_fourTapWords) % 64, 0u);
  const int16_t taps[4] = {3, 9, 18, 53};
  // Each tap is repeated four times: words 0 to 3 hold 3, words 4 to 7 hold 9, and words 12 to 15
  // hold 53.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(H264_fourTapWords[i], taps[i / 4]) << i;
  // The same taps again, eight copies each: words 16 to 23 hold 3 and words 40 to 47 hold 53.
  for (int i = 0; i < 32; ++i) EXPECT_EQ(H264_fourTapWords[16 + i], taps[i / 8]) << i;
  for (int phase = 0; phase < 4; ++phase) {
    int32_t sum = 0;
    for (int k = 0; k < 4; ++k) sum += H264_fourTapTable[phase][k];
    // Over a flat area the filter multiplies by the sum of its taps, so phase 0 needs no division,
    // phase 2 a division by 16, and phases 1 and 3 a division by 64.
    EXPECT_EQ(sum, phase == 0 ? 1 : phase == 2 ? 16 : 64);
  }
}

}  // namespace
}  // namespace nqmvr::h264v
