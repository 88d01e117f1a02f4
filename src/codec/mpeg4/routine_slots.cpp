#include "codec/mpeg4/routine_slots.h"

#include "common/cpu_level.h"
#include "common/routine_table.h"

namespace nqmvr::mpeg4 {

uint32_t mpeg4_cpu_features() { return CpuFeatures() & CPU_FEATURES_ALL; }

namespace {

#ifdef NQMVR_X86_FORMS
// The SSE2 level's inverse transforms, H.263 intra dequantisation and block
// predictions (no MMX or SSE forms are built: those
// levels keep what they find).
void InstallSse2(Mpeg4RoutineSlots& s) {
  s.mpeg4_idct_put = mpeg4_idct_put_sse2;
  s.mpeg4_idct_add = mpeg4_idct_add_sse2;
  s.mpeg4_dequant_intra_h263 = mpeg4_dequant_intra_h263_sse2;
  s.mpeg4_avg_8x8 = mpeg4_avg_8x8_sse2;
  s.mpeg4_hpel_8x8 = mpeg4_hpel_8x8_sse2;
  s.mpeg4_hpel_16x16 = mpeg4_hpel_16x16_sse2;
  s.mpeg4_hpel_avg_8x8 = mpeg4_hpel_avg_8x8_sse2;
  s.mpeg4_hpel_avg_16x16 = mpeg4_hpel_avg_16x16_sse2;
}
#endif

}  // namespace

// Portable forms first, then the processor forms in the order MMX, SSE,
// SSE2 as the features allow.
void mpeg4_fill_routines(Mpeg4RoutineSlots& s, uint32_t features) {
  s.mpeg4_idct_put = mpeg4_idct_put_c;
  s.mpeg4_idct_add = mpeg4_idct_add_c;
  s.mpeg4_dequant_intra_h263 = mpeg4_dequant_intra_h263_c;
  s.mpeg4_dequant_intra_mpeg = mpeg4_dequant_intra_mpeg_c;
  s.mpeg4_copy_8x8 = mpeg4_copy_8x8_c;
  s.mpeg4_avg_8x8 = mpeg4_avg_8x8_c;
  s.mpeg4_hpel_8x8 = mpeg4_hpel_8x8_c;
  s.mpeg4_hpel_16x16 = mpeg4_hpel_16x16_c;
  s.mpeg4_hpel_avg_8x8 = mpeg4_hpel_avg_8x8_c;
  s.mpeg4_hpel_avg_16x16 = mpeg4_hpel_avg_16x16_c;
  s.mpeg4_filter_hedge = mpeg4_filter_hedge_c;
  s.mpeg4_filter_vedge = mpeg4_filter_vedge_c;
  s.mpeg4_deinterlace_output = mpeg4_deinterlace_output_c;
#ifdef NQMVR_X86_FORMS
  if (features & CPU_FEATURE_SSE2) InstallSse2(s);
#else
  (void)features;
#endif
}

const Mpeg4RoutineSlots& mpeg4_routinesFor(uint32_t features) {
  return RoutinesFor<Mpeg4RoutineSlots, mpeg4_fill_routines>(features);
}

}  // namespace nqmvr::mpeg4
