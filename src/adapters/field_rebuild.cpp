// Field-to-frame rebuild: the portable form and the choice of form.
#include "adapters/field_rebuild.h"

#include <cstring>

#include "common/routine_table.h"

namespace nqmvr {
namespace {

inline uint8_t ClampToByte(int v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

}  // namespace

void DeinterlaceLine_C(uint8_t* out, const uint8_t* f0, const uint8_t* f1, const uint8_t* gPrev,
                       const uint8_t* g, const uint8_t* gNext, uint32_t n) {
  for (uint32_t x = 0; x < n; ++x) {
    int sum = 8 * f0[x] + 8 * f1[x] + 10 * g[x] - 5 * gPrev[x] - 5 * gNext[x];
    out[x] = ClampToByte(sum >> 4);
  }
}

void DeinterlaceLumaWith(DeinterlaceLineFn filterLine, const uint8_t* firstField,
                         const uint8_t* secondField, uint8_t* dst, uint32_t lineLength, uint32_t h,
                         uint32_t srcStride, uint32_t dstStride) {
  const uint32_t m = h / 2;
  if (m == 0) return;
  auto f = [&](uint32_t k) { return firstField + size_t(k) * srcStride; };
  auto g = [&](uint32_t k) { return secondField + size_t(k) * srcStride; };
  auto row = [&](uint32_t r) { return dst + size_t(r) * dstStride; };
  std::memcpy(row(0), f(0), lineLength);
  std::memcpy(row(1), g(0), lineLength);
  for (uint32_t k = 1; k + 1 < m; ++k) {
    std::memcpy(row(2 * k), f(k), lineLength);
    filterLine(row(2 * k + 1), f(k), f(k + 1), g(k - 1), g(k), g(k + 1), lineLength);
  }
  std::memcpy(row(2 * m - 2), f(m - 1), lineLength);
  std::memcpy(row(2 * m - 1), g(m - 1), lineLength);
}

void DeinterlaceLuma_C(const uint8_t* firstField, const uint8_t* secondField, uint8_t* dst,
                       uint32_t lineLength, uint32_t h, uint32_t srcStride, uint32_t dstStride) {
  DeinterlaceLumaWith(DeinterlaceLine_C, firstField, secondField, dst, lineLength, h, srcStride,
                      dstStride);
}

void FieldRebuild_fillRoutines(FieldRebuildRoutines& routines, uint32_t features) {
  routines.DeinterlaceLine = DeinterlaceLine_C;
#ifdef NQMVR_X86_FORMS
  if (features & CPU_FEATURE_SSE2) routines.DeinterlaceLine = DeinterlaceLine_SSE2;
#else
  (void)features;
#endif
}

const FieldRebuildRoutines& FieldRebuild_routinesFor(uint32_t features) {
  return RoutinesFor<FieldRebuildRoutines, FieldRebuild_fillRoutines>(features);
}

uint32_t FieldRebuild_featuresOfLevel(int cpuLevel) {
  if (cpuLevel == int(CPU_LEVEL_SSE2)) return CpuFeaturesOfLevel(CPU_LEVEL_SSE2);
  if (cpuLevel == int(CPU_LEVEL_MMX)) return CpuFeaturesOfLevel(CPU_LEVEL_MMX);
  return 0;
}

void DeinterlaceLuma(const uint8_t* firstField, const uint8_t* secondField, uint8_t* dst,
                     uint32_t lineLength, uint32_t h, uint32_t srcStride, uint32_t dstStride,
                     int mode, int cpuLevel) {
  (void)mode;
  const FieldRebuildRoutines& r = FieldRebuild_routinesFor(FieldRebuild_featuresOfLevel(cpuLevel));
  DeinterlaceLumaWith(r.DeinterlaceLine, firstField, secondField, dst, lineLength, h, srcStride,
                      dstStride);
}

void WeaveChromaFields(uint8_t* dst, const uint8_t* src, uint32_t cw, uint32_t ch) {
  const size_t plane = size_t(cw) * ch;
  const uint32_t half = ch / 2;
  for (int p = 0; p < 2; ++p) {
    uint8_t* d = dst + p * plane;
    const uint8_t* s = src + p * plane;
    for (uint32_t i = 0; i < half; ++i) {
      std::memcpy(d + size_t(2 * i) * cw, s + size_t(i) * cw, cw);
      std::memcpy(d + size_t(2 * i + 1) * cw, s + size_t(half + i) * cw, cw);
    }
    // With an odd number of rows the last one has no partner; it stays where it was.
    if (ch % 2) std::memcpy(d + size_t(ch - 1) * cw, s + size_t(ch - 1) * cw, cw);
  }
}

int DeinterlacePicture(uint8_t* dst, const uint8_t* src, uint32_t w, uint32_t h, int mode,
                       int cpuLevel) {
  if (!dst || !src || mode != 0 || w < 2 || h < 2 || (w | h) % 2) return 0;
  const size_t luma = size_t(w) * h;
  DeinterlaceLuma(src, src + luma / 2, dst, w, h, w, w, mode, cpuLevel);
  WeaveChromaFields(dst + luma, src + luma, w / 2, h / 2);
  return 1;
}

}  // namespace nqmvr
