// SSE2 forms of decoder A's boundary-strength slots: the coefficient tests
// of a macroblock's outer and inner edges and the motion test of an edge,
// each equal to its portable form for every input, without a branch on the
// data.
#include <emmintrin.h>

#include <cstring>

#include "codec/h264/avc_slots.h"
#include "codec/shared/x86/sse2_block.h"

namespace nqmvr {
namespace {

inline int32_t Load32(const void* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// 2 in every byte whose count is not zero, else 0.
inline __m128i TwoWhereCoded(__m128i counts) {
  return _mm_andnot_si128(_mm_cmpeq_epi8(counts, _mm_setzero_si128()), _mm_set1_epi8(2));
}

// Four counts `step` apart as the bytes of one word.
inline int32_t Gather4(const int8_t* c, int32_t step) {
  if (step == 1) return Load32(c);
  return int32_t(uint32_t(uint8_t(c[0])) | uint32_t(uint8_t(c[step])) << 8 |
                 uint32_t(uint8_t(c[2 * step])) << 16 | uint32_t(uint8_t(c[3 * step])) << 24);
}

}  // namespace

// Raising a strength below 2 to 2 is max(strength, 2) where the test holds.
NQMVR_SSE2_ENTRY void avc_bs_edge_coeff_sse2(uint8_t* out, const int8_t* cur,
                                             const int8_t* other, int32_t step) {
  const __m128i counts = _mm_or_si128(_mm_cvtsi32_si128(Gather4(cur, step)),
                                      _mm_cvtsi32_si128(Gather4(other, step)));
  const __m128i s = _mm_max_epu8(_mm_cvtsi32_si128(Load32(out)), TwoWhereCoded(counts));
  const int32_t v = _mm_cvtsi128_si32(s);
  std::memcpy(out, &v, 4);
}

NQMVR_SSE2_ENTRY void avc_bs_inner_coeff_sse2(h264k::EdgeStrengths* s, const int8_t* n) {
  __m128i counts;
  std::memcpy(&counts, n, 16);
  const __m128i two = TwoWhereCoded(counts);  // byte 4y + x: block (x, y)
  // Vertical edge x = e, segment y: blocks (e - 1, y) and (e, y), byte
  // 4y + e - 1 of `across`; the edge's bytes are that column, transposed.
  const __m128i across = _mm_or_si128(two, _mm_srli_si128(two, 1));
  const __m128i half = _mm_unpacklo_epi8(across, _mm_srli_si128(across, 8));
  const __m128i columns = _mm_unpacklo_epi8(half, _mm_srli_si128(half, 8));  // byte 4x + y
  // Horizontal edge y = e, segment x: blocks (x, e - 1) and (x, e), byte
  // 4 (e - 1) + x of `down`, already in the edge's order.
  const __m128i down = _mm_or_si128(two, _mm_srli_si128(two, 4));
  __m128i lo, hi;
  std::memcpy(&lo, s->edge[0], 16);
  std::memcpy(&hi, s->edge[4], 16);
  // Edges 1..3 of either direction; edges 0 and 4 (the outer ones) get 0.
  lo = _mm_max_epu8(lo, _mm_slli_si128(columns, 4));
  hi = _mm_max_epu8(hi, _mm_slli_si128(down, 4));
  std::memcpy(s->edge[0], &lo, 16);
  std::memcpy(s->edge[4], &hi, 16);
}

NQMVR_SSE2_ENTRY void avc_bs_mv_sse2(uint8_t* out, const AvcMotionArrays* m, int32_t p,
                                     int32_t q, int32_t along, int32_t lists, int32_t limitY) {
  // 32-bit lane 2l + k: list l, pair k (the vector as two 16-bit halves x, y).
  __m128i a = _mm_setzero_si128(), b = _mm_setzero_si128();
  uint32_t differ = 0, same = 0;  // bit 2l + k: flags differ; both flags 0
  for (int l = 0; l < lists; ++l) {
    const int16_t* v = m->curMv[l];
    const int8_t* r = m->curRefFlags[l];
    const __m128i pl = _mm_unpacklo_epi32(_mm_cvtsi32_si128(Load32(v + 2 * p)),
                                          _mm_cvtsi32_si128(Load32(v + 2 * (p + along))));
    const __m128i ql = _mm_unpacklo_epi32(_mm_cvtsi32_si128(Load32(v + 2 * q)),
                                          _mm_cvtsi32_si128(Load32(v + 2 * (q + along))));
    a = l ? _mm_unpacklo_epi64(a, pl) : pl;
    b = l ? _mm_unpacklo_epi64(b, ql) : ql;
    for (int k = 0; k < 2; ++k) {
      const int8_t rp = r[p + k * along], rq = r[q + k * along];
      differ |= uint32_t(rp != rq) << (2 * l + k);
      same |= uint32_t(rp == 0 && rq == 0) << (2 * l + k);
    }
  }
  // |difference| >= limit as |saturated difference| > limit - 1: the
  // saturation keeps every difference of 32767 or more above any limit.
  const __m128i d = _mm_subs_epi16(a, b);
  const __m128i ad = _mm_max_epi16(d, _mm_subs_epi16(_mm_setzero_si128(), d));
  const __m128i limits = _mm_set_epi16(int16_t(limitY - 1), 3, int16_t(limitY - 1), 3,
                                       int16_t(limitY - 1), 3, int16_t(limitY - 1), 3);
  const __m128i still = _mm_cmpeq_epi32(_mm_cmpgt_epi16(ad, limits), _mm_setzero_si128());
  const uint32_t moved = ~uint32_t(_mm_movemask_ps(_mm_castsi128_ps(still))) & 15;
  // Strength 1: different references, or both the list's picture with
  // vectors apart.
  const uint32_t bits = differ | (same & moved);
  const uint32_t k0 = (bits | (bits >> 2)) & 1, k1 = ((bits >> 1) | (bits >> 3)) & 1;
  const uint32_t word = k0 * 0x0101u | k1 * 0x01010000u;
  std::memcpy(out, &word, 4);
}

}  // namespace nqmvr
