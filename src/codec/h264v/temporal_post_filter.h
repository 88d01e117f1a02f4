// Temporal post-filter of the decoded luma: in static inter-coded areas each
// 4x4 block is blended toward the previous output picture. Runs on a group's
// output pictures after they are decoded; outside the prediction loop.
#pragma once
#include <cstdint>

#include "codec/h264v/h264dec_context.h"

namespace nqmvr::h264v {

// Twelve words: four copies each of T1, T2, T3 for the picture QP.
void H264_postFilterThresholds(uint16_t* thresholds, int32_t qp);

// One picture or field of `width` x `height` samples with stride `stride`:
// its whole macroblocks (at most mbCols x mbRows, the size of the map and
// the vector arrays) are filtered against `prev`, which has the same stride.
// map: mapStride entries per row with a border entry on every side.
void H264_postFilterPicture(post_filter_mb_fn* filterMacroblock, uint8_t* cur, const uint8_t* prev,
                            int32_t stride, int32_t width, int32_t height, int32_t mbCols,
                            int32_t mbRows, uint16_t* map, int32_t mapStride,
                            const uint16_t* thresholds, const int8_t* refIdx,
                            const MotionVector* mv, int32_t force);

// Copies the outer interior rows and columns into the map's border.
void H264_postFilterMapBorders(uint16_t* map, int32_t width, int32_t height);

}  // namespace nqmvr::h264v
