// Slot installation: every processor level fills all fourteen slots, the
// same way on every call, and builds the four-tap words.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "codec/h264v/routine_slots.h"
#include "common/cpu_level.h"

namespace nqmvr::h264v {
namespace {


class RoutineSlotsTest : public ::testing::Test {
 protected:
  void TearDown() override {
    ForceCpuFeatures(-1);
    H264Dec_InitRoutines();
  }
};

TEST_F(RoutineSlotsTest, NoFeaturesGivesPortableFormsEverywhere) {
  ForceCpuFeatures(0);
  H264Dec_InitRoutines();
  const H264RoutineSlots& s = H264_slots;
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
  EXPECT_EQ(s.H264_averageLines, &H264_averageLines_c);
}

#if defined(__i386__) || defined(__x86_64__) || defined(_M_IX86) || defined(_M_X64)
TEST_F(RoutineSlotsTest, TableOfFormsByHighestFeature) {
  // Only SSE2 forms are built: MMX and SSE keep the portable forms.
  for (int32_t features : {CPU_FEATURE_MMX, CPU_FEATURE_MMX | CPU_FEATURE_SSE}) {
    ForceCpuFeatures(features);
    H264Dec_InitRoutines();
    EXPECT_EQ(H264_slots.H264_lumaSixTap16x16, &H264_lumaSixTap16x16_c) << features;
    EXPECT_EQ(H264_slots.H264_average16x16, &H264_average16x16_c) << features;
  }
  ForceCpuFeatures(CPU_FEATURE_MMX | CPU_FEATURE_SSE | CPU_FEATURE_SSE2);
  H264Dec_InitRoutines();
  const H264RoutineSlots& s = H264_slots;
  EXPECT_EQ(s.H264_lumaSixTap16x16, &H264_lumaSixTap16x16_sse2);
  EXPECT_EQ(s.H264_chromaPred8x8, &H264_chromaPred8x8_sse2);
  EXPECT_EQ(s.H264_average16x16, &H264_average16x16_sse2);
  EXPECT_EQ(s.H264_average8x8, &H264_average8x8_sse2);
  EXPECT_EQ(s.H264_averageLines, &H264_averageLines_sse2);
  EXPECT_EQ(s.H264_idct4x4Add, H264_idct4x4Add_c);  // no 4x4 form on an SSE processor
  EXPECT_EQ(s.H264_lumaBilinear16x16, &H264_lumaBilinear16x16_c);
  EXPECT_EQ(s.H264_lumaFourTap16x16, &H264_lumaFourTap16x16_c);
  EXPECT_EQ(s.H264_deblockPictureLegacy, &H264_deblockPictureLegacy_c);
  EXPECT_EQ(s.H264_deblockMacroblock, &H264_deblockMacroblock_sse2);
}
#endif

TEST_F(RoutineSlotsTest, EveryLevelFillsEverySlotAndRepeatsItself) {
  for (int32_t features : {0u, CPU_FEATURE_MMX, CPU_FEATURE_MMX | CPU_FEATURE_SSE,
                           CPU_FEATURE_MMX | CPU_FEATURE_SSE | CPU_FEATURE_SSE2}) {
    SCOPED_TRACE(features);
    ForceCpuFeatures(features);
    EXPECT_EQ(CpuFeatures(), uint32_t(features));
    H264Dec_InitRoutines();
    const H264RoutineSlots first = H264_slots;
    void* raw[sizeof(first) / sizeof(void*)];
    static_assert(sizeof(raw) == sizeof(first));
    std::memcpy(raw, &first, sizeof(first));
    for (void* p : raw) EXPECT_NE(p, nullptr);
    H264Dec_InitRoutines();
    EXPECT_EQ(std::memcmp(&first, &H264_slots, sizeof(first)), 0);
  }
}

TEST_F(RoutineSlotsTest, FourTapWordsAreAlignedTapMagnitudes) {
  H264Dec_InitRoutines();
  ASSERT_NE(H264_fourTapWords, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(H264_fourTapWords) % 64, 0u);
  const int16_t taps[4] = {3, 9, 18, 53};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(H264_fourTapWords[i], taps[i / 4]) << i;
  for (int i = 0; i < 32; ++i) EXPECT_EQ(H264_fourTapWords[16 + i], taps[i / 8]) << i;
  for (int phase = 0; phase < 4; ++phase) {
    int32_t sum = 0;
    for (int k = 0; k < 4; ++k) sum += H264_fourTapTable[phase][k];
    EXPECT_EQ(sum, phase == 0 ? 1 : phase == 2 ? 16 : 64);
  }
}

}  // namespace
}  // namespace nqmvr::h264v
