// Coefficient events shared by the intra and inter texture decoders.
#pragma once
#include <cstdint>

#include "common/bit_reader.h"

namespace nqmvr::mpeg4 {

struct CoeffEvent {
  int32_t last;
  int32_t run;
  int32_t level;
};

bool mpeg4_read_event(MsbBitReader* r, bool intra, CoeffEvent* e);

// One intra block's levels (not dequantised) from position `start`; 0, or
// -1 after an invalid code.
int32_t mpeg4_decode_intra_coeffs(MsbBitReader* r, int16_t* block, const uint8_t* scan,
                                  int32_t start);

}  // namespace nqmvr::mpeg4
