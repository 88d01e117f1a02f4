// Decoder A's routine slots: the portable forms of the strength and
// interpolation slots, and the table set-up.
#include "codec/h264/avc_slots.h"

#include <cstdlib>

#include "codec/h264/avc_context.h"
#include "codec/shared/h264_interpolation.h"
#include "common/routine_table.h"
#include "common/cpu_level.h"

namespace nqmvr {

void avc_bs_edge_coeff_c(uint8_t* out, const int8_t* cur, const int8_t* other, int32_t step) {
  for (int i = 0; i < 4; ++i)
    if ((cur[i * step] | other[i * step]) != 0 && out[i] < 2) out[i] = 2;
}

void avc_bs_inner_coeff_c(h264k::EdgeStrengths* s, const int8_t* n) {
  for (int e = 1; e < 4; ++e)
    for (int i = 0; i < 4; ++i) {
      // Vertical edge at x = 4e, segment i: blocks (e - 1, i) and (e, i).
      if ((n[4 * i + e - 1] | n[4 * i + e]) != 0 && s->edge[e][i] < 2) s->edge[e][i] = 2;
      // Horizontal edge at y = 4e, segment i: blocks (i, e - 1) and (i, e).
      if ((n[4 * (e - 1) + i] | n[4 * e + i]) != 0 && s->edge[4 + e][i] < 2)
        s->edge[4 + e][i] = 2;
    }
}

void avc_bs_mv_c(uint8_t* out, const AvcMotionArrays* m, int32_t p, int32_t q, int32_t along,
                 int32_t lists, int32_t limitY) {
  for (int k = 0; k < 2; ++k) {
    const int32_t pk = p + k * along, qk = q + k * along;
    uint8_t bs = 0;
    for (int l = 0; l < lists && !bs; ++l) {
      const int8_t rp = m->curRefFlags[l][pk], rq = m->curRefFlags[l][qk];
      if (rp != rq) {
        bs = 1;
      } else if (rp == 0) {
        const int16_t* vp = m->curMv[l] + 2 * pk;
        const int16_t* vq = m->curMv[l] + 2 * qk;
        if (std::abs(vp[0] - vq[0]) >= 4 || std::abs(vp[1] - vq[1]) >= limitY) bs = 1;
      }
    }
    out[2 * k] = bs;
    out[2 * k + 1] = bs;
  }
}

namespace {

template <int W, int H>
void LumaPut(const uint8_t* ref, uint8_t* dst, int32_t refStride, int32_t dstStride, AvcMv mv) {
  h264k::luma_put_c(dst, dstStride, ref + (mv.y >> 2) * refStride + (mv.x >> 2), refStride,
                    mv.x & 3, mv.y & 3, W, H);
}
template <int W, int H>
void LumaAvg(const uint8_t* ref, uint8_t* dst, int32_t refStride, int32_t dstStride, AvcMv mv) {
  h264k::luma_avg_c(dst, dstStride, ref + (mv.y >> 2) * refStride + (mv.x >> 2), refStride,
                    mv.x & 3, mv.y & 3, W, H);
}
template <int W, int H>
void ChromaPut(const uint8_t* ref, uint8_t* dst, int32_t refStride, int32_t dstStride, AvcMv mv) {
  h264k::chroma_put_c(dst, dstStride, ref + (mv.y >> 3) * refStride + (mv.x >> 3), refStride,
                      mv.x & 7, mv.y & 7, W, H);
}
template <int W, int H>
void ChromaAvg(const uint8_t* ref, uint8_t* dst, int32_t refStride, int32_t dstStride, AvcMv mv) {
  h264k::chroma_avg_c(dst, dstStride, ref + (mv.y >> 3) * refStride + (mv.x >> 3), refStride,
                      mv.x & 7, mv.y & 7, W, H);
}

}  // namespace

#define AVC_MC_FORMS(n, kind, W, H)                                                  \
  void avc_##n##_c(const uint8_t* ref, uint8_t* dst, int32_t rs, int32_t ds, AvcMv mv) { \
    kind<W, H>(ref, dst, rs, ds, mv);                                                \
  }
AVC_MC_FORMS(luma_put16x16, LumaPut, 16, 16)
AVC_MC_FORMS(luma_avg16x16, LumaAvg, 16, 16)
AVC_MC_FORMS(luma_put16x8, LumaPut, 16, 8)
AVC_MC_FORMS(luma_avg16x8, LumaAvg, 16, 8)
AVC_MC_FORMS(luma_put8x16, LumaPut, 8, 16)
AVC_MC_FORMS(luma_avg8x16, LumaAvg, 8, 16)
AVC_MC_FORMS(luma_put8x8, LumaPut, 8, 8)
AVC_MC_FORMS(luma_avg8x8, LumaAvg, 8, 8)
AVC_MC_FORMS(chroma_put8x8, ChromaPut, 8, 8)
AVC_MC_FORMS(chroma_avg8x8, ChromaAvg, 8, 8)
AVC_MC_FORMS(chroma_put8x4, ChromaPut, 8, 4)
AVC_MC_FORMS(chroma_avg8x4, ChromaAvg, 8, 4)
AVC_MC_FORMS(chroma_put4x8, ChromaPut, 4, 8)
AVC_MC_FORMS(chroma_avg4x8, ChromaAvg, 4, 8)
AVC_MC_FORMS(chroma_put4x4, ChromaPut, 4, 4)
AVC_MC_FORMS(chroma_avg4x4, ChromaAvg, 4, 4)
#undef AVC_MC_FORMS

#ifdef NQMVR_X86_FORMS
#define AVC_LUMA_SSE2_FORMS(n)                                                                  \
  void avc_luma_##n##_sse2(const uint8_t* ref, uint8_t* dst, int32_t rs, int32_t ds, AvcMv mv) { \
    h264k::luma_##n##_sse2(dst, ref, mv.x, mv.y, rs, ds);                                        \
  }
AVC_LUMA_SSE2_FORMS(put16x16)
AVC_LUMA_SSE2_FORMS(avg16x16)
AVC_LUMA_SSE2_FORMS(put16x8)
AVC_LUMA_SSE2_FORMS(avg16x8)
AVC_LUMA_SSE2_FORMS(put8x16)
AVC_LUMA_SSE2_FORMS(avg8x16)
AVC_LUMA_SSE2_FORMS(put8x8)
AVC_LUMA_SSE2_FORMS(avg8x8)
#undef AVC_LUMA_SSE2_FORMS
#define AVC_CHROMA_SSE2_FORMS(n, kind, H)                                                     \
  void avc_chroma_##n##_sse2(const uint8_t* ref, uint8_t* dst, int32_t rs, int32_t ds,        \
                             AvcMv mv) {                                                      \
    h264k::chroma_##kind##8_sse2(dst, ds, ref + (mv.y >> 3) * rs + (mv.x >> 3), rs, mv.x & 7, \
                                 mv.y & 7, H);                                                \
  }
AVC_CHROMA_SSE2_FORMS(put8x8, put, 8)
AVC_CHROMA_SSE2_FORMS(avg8x8, avg, 8)
AVC_CHROMA_SSE2_FORMS(put8x4, put, 4)
AVC_CHROMA_SSE2_FORMS(avg8x4, avg, 4)
#undef AVC_CHROMA_SSE2_FORMS
#endif

uint32_t avc_cpu_features() { return CpuFeatures() & CPU_FEATURES_ALL; }

void avc_fill_routines(AvcRoutineSlots& s, uint32_t features) {
  s.idct4x4Add = h264k::idct4x4_add_c;
  s.idct8x8Add = h264k::idct4x4_add_8x8_c;
  s.idctChromaAdd = h264k::chroma_residual_8x8_c;
  s.deblockMb = h264k::deblock_mb_c;
  s.lineAverage = h264k::average_lines_c;
  s.bsTopCoeff = avc_bs_edge_coeff_c;
  s.bsLeftCoeff = avc_bs_edge_coeff_c;
  s.bsInnerCoeff = avc_bs_inner_coeff_c;
  s.bsMvHorizontal = avc_bs_mv_c;
  s.bsMvVertical = avc_bs_mv_c;
  s.lumaPut16x16 = avc_luma_put16x16_c;
  s.lumaAvg16x16 = avc_luma_avg16x16_c;
  s.lumaPut16x8 = avc_luma_put16x8_c;
  s.lumaAvg16x8 = avc_luma_avg16x8_c;
  s.lumaPut8x16 = avc_luma_put8x16_c;
  s.lumaAvg8x16 = avc_luma_avg8x16_c;
  s.lumaPut8x8 = avc_luma_put8x8_c;
  s.lumaAvg8x8 = avc_luma_avg8x8_c;
  s.chromaPut8x8 = avc_chroma_put8x8_c;
  s.chromaAvg8x8 = avc_chroma_avg8x8_c;
  s.chromaPut8x4 = avc_chroma_put8x4_c;
  s.chromaAvg8x4 = avc_chroma_avg8x4_c;
  s.chromaPut4x8 = avc_chroma_put4x8_c;
  s.chromaAvg4x8 = avc_chroma_avg4x8_c;
  s.chromaPut4x4 = avc_chroma_put4x4_c;
  s.chromaAvg4x4 = avc_chroma_avg4x4_c;
#ifdef NQMVR_X86_FORMS
  // No MMX or SSE forms are built: those levels keep what they find. The
  // SSE2 level brings the shared kernels' SSE2 forms and the strength forms;
  // the 4x4 transform and the other interpolation blocks keep their portable
  // forms.
  if (features & CPU_FEATURE_SSE2) {
    s.idct8x8Add = h264k::idct4x4_add_8x8_sse2;
    s.idctChromaAdd = h264k::chroma_residual_8x8_sse2;
    s.deblockMb = h264k::deblock_mb_sse2;
    s.lineAverage = h264k::average_lines_sse2;
    s.bsTopCoeff = avc_bs_edge_coeff_sse2;
    s.bsLeftCoeff = avc_bs_edge_coeff_sse2;
    s.bsInnerCoeff = avc_bs_inner_coeff_sse2;
    s.bsMvHorizontal = avc_bs_mv_sse2;
    s.bsMvVertical = avc_bs_mv_sse2;
    s.lumaPut16x16 = avc_luma_put16x16_sse2;
    s.lumaAvg16x16 = avc_luma_avg16x16_sse2;
    s.lumaPut16x8 = avc_luma_put16x8_sse2;
    s.lumaAvg16x8 = avc_luma_avg16x8_sse2;
    s.lumaPut8x16 = avc_luma_put8x16_sse2;
    s.lumaAvg8x16 = avc_luma_avg8x16_sse2;
    s.lumaPut8x8 = avc_luma_put8x8_sse2;
    s.lumaAvg8x8 = avc_luma_avg8x8_sse2;
    s.chromaPut8x8 = avc_chroma_put8x8_sse2;
    s.chromaAvg8x8 = avc_chroma_avg8x8_sse2;
    s.chromaPut8x4 = avc_chroma_put8x4_sse2;
    s.chromaAvg8x4 = avc_chroma_avg8x4_sse2;
  }
#else
  (void)features;
#endif
}

const AvcRoutineSlots& avc_routinesFor(uint32_t features) {
  return RoutinesFor<AvcRoutineSlots, avc_fill_routines>(features);
}

const AvcRoutineSlots* avc_init_cpu_funcs() { return &avc_routinesFor(avc_cpu_features()); }

}  // namespace nqmvr
