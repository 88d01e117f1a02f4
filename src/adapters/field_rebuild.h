// Rebuilds a field-coded picture, whose two fields lie stacked in each plane
// (first field in the upper half, second field in the lower half), into a
// progressive frame.
#pragma once
#include <cstdint>

namespace nqmvr {

// Luma: the first field's lines are kept; each inner line of the second
// field is re-estimated from the two first-field lines around it plus a
// high-pass correction from the second field. Chroma: the fields are woven.
// dst and src hold one w x h picture each in the Y, Cr, Cb layout and must
// not overlap. mode 0 is the only mode; cpuLevel picks the routine form.
// Answers 1, or 0 (nothing written) for an odd or too small size or another
// mode.
int DeinterlacePicture(uint8_t* dst, const uint8_t* src, uint32_t w, uint32_t h, int mode,
                       int cpuLevel);

// The luma rebuild of `lineLength` samples per line and h output rows (h
// even): first and second field `h / 2` lines each, with their own stride.
// The line filter is the rebuild's routine slot for cpuLevel.
void DeinterlaceLuma(const uint8_t* firstField, const uint8_t* secondField, uint8_t* dst,
                     uint32_t lineLength, uint32_t h, uint32_t srcStride, uint32_t dstStride,
                     int mode, int cpuLevel);
void DeinterlaceLuma_C(const uint8_t* firstField, const uint8_t* secondField, uint8_t* dst,
                       uint32_t lineLength, uint32_t h, uint32_t srcStride, uint32_t dstStride);
// The SSE2 form (x86 builds only); the same bytes as the portable form.
void DeinterlaceLuma_SSE2(const uint8_t* firstField, const uint8_t* secondField, uint8_t* dst,
                          uint32_t lineLength, uint32_t h, uint32_t srcStride, uint32_t dstStride);

// The rebuild's one routine slot, in the library's slot scheme
// (common/routine_table.h): one re-estimated second-field line of n samples
// from first-field lines f0, f1 and second-field lines gPrev, g, gNext; the
// forms differ only here.
#define field_decl_deinterlace_line_fn(name)                                            \
  void(name)(uint8_t * out, const uint8_t* f0, const uint8_t* f1, const uint8_t* gPrev, \
             const uint8_t* g, const uint8_t* gNext, uint32_t n)

typedef field_decl_deinterlace_line_fn(deinterlace_line_fn);
using DeinterlaceLineFn = deinterlace_line_fn*;

struct FieldRebuildRoutines {
  DeinterlaceLineFn DeinterlaceLine;
};

// Portable form, then the SSE2 form when the set has SSE2 (no MMX form is
// built: that level keeps the portable form).
void FieldRebuild_fillRoutines(FieldRebuildRoutines& routines, uint32_t features);
// The table for a feature set, built once per process and never rewritten.
const FieldRebuildRoutines& FieldRebuild_routinesFor(uint32_t features);
// The features a cpuLevel word selects the rebuild's forms by: the SSE2 word
// the SSE2 forms, the MMX word the MMX forms, any other word (the SSE word
// included) the portable forms.
uint32_t FieldRebuild_featuresOfLevel(int cpuLevel);

field_decl_deinterlace_line_fn(DeinterlaceLine_C);
field_decl_deinterlace_line_fn(DeinterlaceLine_SSE2);  // x86 builds only
// The luma rebuild with the given line filter.
void DeinterlaceLumaWith(DeinterlaceLineFn filterLine, const uint8_t* firstField,
                         const uint8_t* secondField, uint8_t* dst, uint32_t lineLength, uint32_t h,
                         uint32_t srcStride, uint32_t dstStride);

// Weaves both chroma planes (cw x ch each, back to back from dst and src).
void WeaveChromaFields(uint8_t* dst, const uint8_t* src, uint32_t cw, uint32_t ch);

}  // namespace nqmvr
