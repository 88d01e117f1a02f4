// Decoder B's routine tables: portable forms first, then the MMX, SSE and
// SSE2 forms in that order, each level replacing what it has (the SSE level
// puts the portable 4x4 inverse transform back).
#include "codec/h264v/routine_slots.h"

#include "common/routine_table.h"

namespace nqmvr::h264v {

namespace {

// The tap magnitudes 3, 9, 18, 53: four of each for 64-bit operands, then
// eight of each for 128-bit ones.
alignas(64) constexpr int16_t kFourTapWords[48] = {
    // clang-format off
    3,  3,  3,  3,  9,  9,  9,  9,  18, 18, 18, 18, 53, 53, 53, 53,
    3,  3,  3,  3,  3,  3,  3,  3,  9,  9,  9,  9,  9,  9,  9,  9,
    18, 18, 18, 18, 18, 18, 18, 18, 53, 53, 53, 53, 53, 53, 53, 53};
// clang-format on

void InstallPortable(H264RoutineSlots& s) {
  s.H264_idct4x4Add = H264_idct4x4Add_c;
  s.H264_idct4x4Add8x8 = H264_idct4x4Add8x8_c;
  s.H264_idct8x8Add = H264_idct8x8Add_c;
  s.H264_chromaResidual8x8 = H264_chromaResidual8x8_c;
  s.H264_lumaBilinear16x16 = H264_lumaBilinear16x16_c;
  s.H264_lumaSixTap16x16 = H264_lumaSixTap16x16_c;
  s.H264_lumaFourTap16x16 = H264_lumaFourTap16x16_c;
  s.H264_chromaPred8x8 = H264_chromaPred8x8_c;
  s.H264_average16x16 = H264_average16x16_c;
  s.H264_average8x8 = H264_average8x8_c;
  s.H264_deblockPictureLegacy = H264_deblockPictureLegacy_c;
  s.H264_deblockMacroblock = H264_deblockMacroblock_c;
  s.H264_postFilterMacroblock = H264_postFilterMacroblock_c;
  s.H264_averageLines = H264_averageLines_c;
}

#ifdef NQMVR_X86_FORMS
// The forms each processor level brings; a later level overrides an earlier
// one. (No MMX or SSE forms are built: those levels keep what they find.)
void InstallSse2(H264RoutineSlots& s) {
  s.H264_idct4x4Add8x8 = H264_idct4x4Add8x8_sse2;
  s.H264_idct8x8Add = H264_idct8x8Add_sse2;
  s.H264_chromaResidual8x8 = H264_chromaResidual8x8_sse2;
  s.H264_lumaSixTap16x16 = H264_lumaSixTap16x16_sse2;
  s.H264_chromaPred8x8 = H264_chromaPred8x8_sse2;
  s.H264_average16x16 = H264_average16x16_sse2;
  s.H264_average8x8 = H264_average8x8_sse2;
  s.H264_deblockMacroblock = H264_deblockMacroblock_sse2;
  s.H264_averageLines = H264_averageLines_sse2;
}
#endif

}  // namespace

const int16_t* const H264_fourTapWords = kFourTapWords;

void H264_fillRoutines(H264RoutineSlots& slots, uint32_t features) {
  InstallPortable(slots);
#ifdef NQMVR_X86_FORMS
  if (features & CPU_FEATURE_SSE2) InstallSse2(slots);
#else
  (void)features;
#endif
}

const H264RoutineSlots& H264_routinesFor(uint32_t features) {
  return RoutinesFor<H264RoutineSlots, H264_fillRoutines>(features);
}

}  // namespace nqmvr::h264v
