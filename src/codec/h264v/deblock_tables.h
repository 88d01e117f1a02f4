// Threshold tables of the deblocking filter, one set per QP scale: the
// 40-row tables of the older scale (loop-filter modes 0 and 1, index 0..39)
// and the H.264 tables of QP 0..51 (mode 2).
#pragma once
#include <cstdint>
#include <cstring>

#include "codec/shared/h264_kernels.h"

namespace nqmvr::h264v {

struct DeblockTables {
  int32_t rows;             // 40 or 52
  const uint8_t* alpha;     // [rows]
  const uint8_t* beta;      // [rows]
  const uint8_t (*tc0)[5];  // [rows][strength 0..4]
  const uint8_t* chromaQp;  // [rows]: chroma index for a luma index

  // An index clamped into the table (negative to 0, past the end to the last row).
  int32_t Clamp(int32_t index) const { return index < 0 ? 0 : (index >= rows ? rows - 1 : index); }
};

extern const DeblockTables kDeblockTables40;
extern const DeblockTables kDeblockTables52;

// An edge's four strengths as one word (zero: skipped; kAllFour: strong).
inline uint32_t Word(const uint8_t* w) { return h264k::EdgeWord(w); }
using h264k::kAllFour;

}  // namespace nqmvr::h264v
