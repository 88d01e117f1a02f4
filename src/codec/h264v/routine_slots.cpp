// Installation of decoder B's routine slots: portable forms first, then the
// MMX, SSE and SSE2 forms in that order, each level replacing what it has
// (the SSE level puts the portable 4x4 inverse transform back).
#include "codec/h264v/routine_slots.h"

#include "common/cpu_level.h"

namespace nqmvr::h264v {

H264RoutineSlots H264_slots = {};
const int16_t* H264_fourTapWords = nullptr;

namespace {

alignas(64) int16_t g_fourTapWords[48];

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

#if defined(__i386__) || defined(__x86_64__) || defined(_M_IX86) || defined(_M_X64)
#define H264V_HAVE_SIMD_FORMS 1
// The forms each processor level brings; a later level overrides an earlier
// one. (No MMX or SSE forms are built: those levels keep what they find.)
void InstallSse2(H264RoutineSlots& s) {
  s.H264_lumaSixTap16x16 = H264_lumaSixTap16x16_sse2;
  s.H264_chromaPred8x8 = H264_chromaPred8x8_sse2;
  s.H264_average16x16 = H264_average16x16_sse2;
  s.H264_average8x8 = H264_average8x8_sse2;
  s.H264_deblockMacroblock = H264_deblockMacroblock_sse2;
  s.H264_averageLines = H264_averageLines_sse2;
}
#endif

void BuildFourTapWords() {
  static constexpr int16_t kTaps[4] = {3, 9, 18, 53};
  int16_t* w = g_fourTapWords;
  for (int16_t tap : kTaps)
    for (int i = 0; i < 4; ++i) *w++ = tap;
  for (int16_t tap : kTaps)
    for (int i = 0; i < 8; ++i) *w++ = tap;
  H264_fourTapWords = g_fourTapWords;
}

}  // namespace

void H264Dec_InitRoutines() {
  const uint32_t features = CpuFeatures();
  H264RoutineSlots s;
  InstallPortable(s);
#ifdef H264V_HAVE_SIMD_FORMS
  if (features & CPU_FEATURE_SSE2) InstallSse2(s);
#else
  (void)features;
#endif
  H264_slots = s;
  BuildFourTapWords();
}

}  // namespace nqmvr::h264v
