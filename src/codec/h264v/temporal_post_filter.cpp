// Temporal post-filter over a group's output pictures: thresholds from the
// picture QP, candidate macroblocks by their vectors, the per-block map of
// last changes and the memory of the previous output.
#include "codec/h264v/temporal_post_filter.h"

#include <cstring>

#include "codec/h264v/h264dec_internal.h"

namespace nqmvr::h264v {

namespace {

int32_t MapStride(const H264DecContext* ctx) { return ctx->codedWidth / 4 + 2; }
size_t MapBytes(const H264DecContext* ctx) {
  return 2 * size_t(ctx->codedHeight / 4 + 2) * size_t(MapStride(ctx));
}

}  // namespace

void H264_postFilterThresholds(uint16_t* thresholds, int32_t qp) {
  // b = x * (QP - 6) truncated, x = 1.5, 1.75 or 2 by QP.
  const int32_t d = qp - 6;
  const int32_t b = qp <= 14 ? 3 * d / 2 : qp <= 19 ? 7 * d / 4 : 2 * d;
  for (int32_t k = 0; k < 4; ++k) {
    thresholds[k] = uint16_t(8 * b);
    thresholds[4 + k] = uint16_t(16 * b);
    thresholds[8 + k] = uint16_t(32 * b);
  }
}

void H264_postFilterPicture(post_filter_mb_fn* filterMacroblock, uint8_t* cur, const uint8_t* prev,
                            int32_t stride, int32_t width, int32_t height, int32_t mbCols,
                            int32_t mbRows, uint16_t* map, int32_t mapStride,
                            const uint16_t* thresholds, const int8_t* refIdx,
                            const MotionVector* mv, int32_t force) {
  // Whole macroblocks only, and never more than the map and the vector
  // arrays hold.
  const int32_t cols = width / 16 < mbCols ? width / 16 : mbCols;
  const int32_t rows = height / 16 < mbRows ? height / 16 : mbRows;
  for (int32_t my = 0; my < rows; ++my)
    for (int32_t mx = 0; mx < cols; ++mx) {
      const int32_t idx = my * mbCols + mx;
      uint16_t* entry = map + (1 + 4 * my) * mapStride + 1 + 4 * mx;
      const MotionVector v = mv[idx];
      const bool still = refIdx[idx] == 0 && v.x >= -3 && v.x <= 3 && v.y >= -3 && v.y <= 3;
      if (force || still) {
        const size_t offset = size_t(16 * my) * size_t(stride) + size_t(16 * mx);
        filterMacroblock(cur + offset, prev + offset, stride, entry, mapStride, thresholds);
      } else {
        for (int32_t y = 0; y < 4; ++y)
          for (int32_t x = 0; x < 4; ++x) entry[y * mapStride + x] = thresholds[8];
      }
    }
}

void H264_postFilterMapBorders(uint16_t* map, int32_t width, int32_t height) {
  const size_t m = size_t(width / 4 + 2);
  const size_t rows = size_t(height / 4);
  std::memcpy(map, map + m, m * sizeof(uint16_t));
  for (size_t r = 0; r <= rows; ++r) {
    uint16_t* row = map + r * m;
    row[0] = row[1];
    row[m - 1] = row[m - 2];
  }
  std::memcpy(map + (rows + 1) * m, map + rows * m, m * sizeof(uint16_t));
}

void H264_postFilterReset(H264DecContext* ctx) {
  const int32_t sets = ctx->interlaced ? 2 : 1;
  for (int32_t s = 0; s < sets; ++s)
    if (ctx->refSet[s].postMap) std::memset(ctx->refSet[s].postMap, 0xFF, MapBytes(ctx));
}

void H264_temporalPostFilter(H264DecContext* ctx, const PicturePlanes* pictures, int32_t count,
                             int32_t force) {
  if (ctx->qp < 7 || count <= 0) return;
  uint16_t thresholds[12];
  H264_postFilterThresholds(thresholds, ctx->qp);
  // The output planes: stride `width`; fields stacked at rows 0 and height/2.
  // With a size that is not a multiple of 16 they are smaller than the coded
  // picture, and only their whole macroblocks are filtered.
  const int32_t stride = int32_t(ctx->width);
  const int32_t rows = int32_t(ctx->interlaced ? ctx->height / 2 : ctx->height);
  const size_t planeBytes = size_t(stride) * size_t(rows);
  const int32_t sets = ctx->interlaced ? 2 : 1;
  for (int32_t s = 0; s < sets; ++s) {
    RefPictureSet* set = &ctx->refSet[s];
    const uint8_t* prev = set->postPrev;
    for (int32_t k = 0; k < count; ++k) {
      uint8_t* cur = pictures[k].y + size_t(s) * planeBytes;
      H264_postFilterPicture(ctx->routines->H264_postFilterMacroblock, cur, prev, stride, stride,
                             rows, MbCols(ctx), MbRows(ctx), set->postMap, MapStride(ctx),
                             thresholds, set->refIdx, set->mv, force);
      H264_postFilterMapBorders(set->postMap, ctx->codedWidth, ctx->codedHeight);
      prev = cur;
    }
    std::memcpy(set->postPrev, pictures[count - 1].y + size_t(s) * planeBytes, planeBytes);
  }
}

}  // namespace nqmvr::h264v
