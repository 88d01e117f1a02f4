// Small arithmetic helpers of the H.264 sample kernels.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

namespace nqmvr::h264k {

// Clamps to the sample range 0..255.
inline uint8_t Clip255(int32_t v) { return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v)); }

inline int32_t Clip3(int32_t lo, int32_t hi, int32_t v) { return v < lo ? lo : (v > hi ? hi : v); }

namespace detail {
template <size_t... I>
inline void ClearWords(int16_t* c, std::index_sequence<I...>) {
  const uint64_t zero = 0;
  (std::memcpy(c + 4 * I, &zero, sizeof zero), ...);
}
}  // namespace detail

// Clears N coefficients (a multiple of four) with straight 8-byte stores: a
// memset or a loop of zero stores this short is compiled into a string
// store, far slower on so few bytes.
template <size_t N>
inline void ClearCoeffs(int16_t* c) {
  static_assert(N % 4 == 0);
  detail::ClearWords(c, std::make_index_sequence<N / 4>());
}

}  // namespace nqmvr::h264k
