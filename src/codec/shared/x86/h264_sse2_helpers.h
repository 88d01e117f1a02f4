// Helpers of the H.264 decoders' SSE2 forms. Include only from *_sse2.cpp files:
// the inline code here is built with SSE2 and must not be shared with the
// portable files.
#pragma once
#include <emmintrin.h>

#include <cstdint>
#include <cstring>
#include <utility>

#include "codec/shared/x86/sse2_block.h"


namespace nqmvr::h264k::sse2 {
namespace {  // internal to each SSE2 file

inline __m128i Load16(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline void Store16(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
inline __m128i Load8(const uint8_t* p) {
  return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}
inline void Store8(uint8_t* p, __m128i v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v); }
inline __m128i Load4(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return _mm_cvtsi32_si128(v);
}
inline void Store4(uint8_t* p, __m128i v) {
  const int32_t w = _mm_cvtsi128_si32(v);
  std::memcpy(p, &w, 4);
}

template <size_t... I>
inline void ClearVectors(int16_t* c, std::index_sequence<I...>) {
  const __m128i zero = _mm_setzero_si128();
  (_mm_storeu_si128(reinterpret_cast<__m128i*>(c + 8 * I), zero), ...);
}
// Clears N coefficients (a multiple of eight) with straight vector stores:
// a loop of them is compiled into a string store, far slower on so few bytes.
template <size_t N>
inline void ClearCoeffs(int16_t* c) {
  static_assert(N % 8 == 0);
  ClearVectors(c, std::make_index_sequence<N / 8>());
}

}  // namespace
}  // namespace nqmvr::h264k::sse2
