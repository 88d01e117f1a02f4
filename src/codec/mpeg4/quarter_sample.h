// Quarter-sample luma prediction (vectors in quarter samples: whole part
// mv >> 2, fraction mv & 3). Portable passes only; whole-sample vectors go
// through the copy and average slots.
#pragma once
#include <cstdint>

#include "codec/mpeg4/routine_slots.h"

namespace nqmvr::mpeg4 {

// One filter pass over `lines` lines (rows for horizontal passes, columns
// for vertical ones) of a 16- or 8-sample block: each line reads n + 1
// source samples and writes n.
typedef void qpel_pass_fn(uint8_t* dst, const uint8_t* src, int32_t lines, int32_t stride,
                          int32_t rounding);

// The 24 passes: 0-11 plain, 12-23 the same passes blended into the
// destination as (Q + V + 1) >> 1. Within each half: 16-sample horizontal
// half / quarter-after / three-quarters, the same vertical, then the
// 8-sample forms in that order. Immutable.
extern qpel_pass_fn* const* const mpeg4_qpel_funcs;
extern qpel_pass_fn* const* const mpeg4_qpel_put;
extern qpel_pass_fn* const* const mpeg4_qpel_blend;

// The block at (x, y) of dst predicted from ref displaced by (mvx, mvy);
// the avg forms average it into dst. `scratch` takes 17 (9) rows at the
// plane's stride when both fractions are non-zero.
#define mpeg4_decl_qpel_block_fn(name)                                                  \
  void(name)(const Mpeg4RoutineSlots& slots, uint8_t* dst, const uint8_t* ref,          \
             uint8_t* scratch, int32_t x, int32_t y, int32_t mvx, int32_t mvy,          \
             int32_t stride, int32_t rounding)
mpeg4_decl_qpel_block_fn(mpeg4_qpel_16x16);
mpeg4_decl_qpel_block_fn(mpeg4_qpel_avg_16x16);
mpeg4_decl_qpel_block_fn(mpeg4_qpel_8x8);
mpeg4_decl_qpel_block_fn(mpeg4_qpel_avg_8x8);

}  // namespace nqmvr::mpeg4
