// Small arithmetic helpers of the H.264 sample kernels.
#pragma once
#include <cstdint>

namespace nqmvr::h264k {

// Clamps to the sample range 0..255.
inline uint8_t Clip255(int32_t v) { return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v)); }

inline int32_t Clip3(int32_t lo, int32_t hi, int32_t v) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace nqmvr::h264k
