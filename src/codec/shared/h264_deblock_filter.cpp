// The H.264 macroblock deblocking filter (portable form): the normal and
// strong luma and chroma edge filters over one macroblock's edges.
#include <cstdlib>
#include <cstring>

#include "codec/shared/h264_kernels.h"
#include "codec/shared/sample_math.h"

namespace nqmvr::h264k {
namespace {

// Samples across an edge: p[-k * step] is p(k-1), p[k * step] is q(k).
struct Thresholds {
  // Both limits are compared with a strict less-than, so a zero in either one rejects every line.
  int32_t alpha, beta;
};

// The test needs the samples as they stand before this edge is filtered, so each filter calls it
// first and writes nothing when it fails.
inline bool LineFiltered(const uint8_t* q, int32_t step, Thresholds t) {
  const int32_t p0 = q[-step], p1 = q[-2 * step], q0 = q[0], q1 = q[step];
  return std::abs(p0 - q0) < t.alpha && std::abs(p1 - p0) < t.beta && std::abs(q1 - q0) < t.beta;
}

// All six samples are read before the first store, so the p1 and q1 corrections use the unfiltered
// p0 and q0.
void LumaNormal(uint8_t* q, int32_t step, Thresholds t, int32_t tc0) {
  if (!LineFiltered(q, step, t)) return;
  const int32_t p2 = q[-3 * step], p1 = q[-2 * step], p0 = q[-step];
  const int32_t q0 = q[0], q1 = q[step], q2 = q[2 * step];
  const bool ap = std::abs(p2 - p0) < t.beta, aq = std::abs(q2 - q0) < t.beta;
  // Each side that is flat out to its third sample widens the limit by one.
  const int32_t tc = tc0 + ap + aq;
  // With p1 = p0 = 60, q0 = q1 = 70, tc0 = 1 and both sides flat, tc is 3 and the raw value (40 -
  // 10 + 4) >> 3 = 4 is cut to 3, giving 63 and 67.
  const int32_t delta = Clip3(-tc, tc, ((q0 - p0) * 4 + (p1 - q1) + 4) >> 3);
  q[-step] = Clip255(p0 + delta);
  q[0] = Clip255(q0 - delta);
  // Bounded by tc0, not the widened tc. No byte clip is needed: the result lies between p1 and the
  // mean of p2 and the rounded p0/q0 average.
  if (ap) q[-2 * step] = uint8_t(p1 + Clip3(-tc0, tc0, (p2 + ((p0 + q0 + 1) >> 1) - 2 * p1) >> 1));
  if (aq) q[step] = uint8_t(q1 + Clip3(-tc0, tc0, (q2 + ((p0 + q0 + 1) >> 1) - 2 * q1) >> 1));
}

void LumaStrong(uint8_t* q, int32_t step, Thresholds t) {
  if (!LineFiltered(q, step, t)) return;
  const int32_t p3 = q[-4 * step], p2 = q[-3 * step], p1 = q[-2 * step], p0 = q[-step];
  const int32_t q0 = q[0], q1 = q[step], q2 = q[2 * step], q3 = q[3 * step];
  // A tighter limit than alpha for the long filters: alpha 40 admits steps up to 11. Beyond it
  // both sides take the short form, which changes only p0 and q0.
  const bool small = std::abs(p0 - q0) < (t.alpha >> 2) + 2;
  if (small && std::abs(p2 - p0) < t.beta) {
    // The weights of each form add up to its divisor, so results stay in 0..255 without clipping.
    q[-step] = uint8_t((p2 + 2 * p1 + 2 * p0 + 2 * q0 + q1 + 4) >> 3);
    q[-2 * step] = uint8_t((p2 + p1 + p0 + q0 + 2) >> 2);
    q[-3 * step] = uint8_t((2 * p3 + 3 * p2 + p1 + p0 + q0 + 4) >> 3);
  } else {
    q[-step] = uint8_t((2 * p1 + p0 + q1 + 2) >> 2);
  }
  if (small && std::abs(q2 - q0) < t.beta) {
    q[0] = uint8_t((p1 + 2 * p0 + 2 * q0 + 2 * q1 + q2 + 4) >> 3);
    q[step] = uint8_t((p0 + q0 + q1 + q2 + 2) >> 2);
    q[2 * step] = uint8_t((2 * q3 + 3 * q2 + q1 + q0 + p0 + 4) >> 3);
  } else {
    q[0] = uint8_t((2 * q1 + q0 + p1 + 2) >> 2);
  }
}

// Only p0 and q0 change, and tc is at least 1, so a tc0 of 0 still allows a step of one.
void ChromaNormal(uint8_t* q, int32_t step, Thresholds t, int32_t tc0) {
  if (!LineFiltered(q, step, t)) return;
  const int32_t p1 = q[-2 * step], p0 = q[-step], q0 = q[0], q1 = q[step];
  const int32_t tc = tc0 + 1;
  const int32_t delta = Clip3(-tc, tc, ((q0 - p0) * 4 + (p1 - q1) + 4) >> 3);
  q[-step] = Clip255(p0 + delta);
  q[0] = Clip255(q0 - delta);
}

void ChromaStrong(uint8_t* q, int32_t step, Thresholds t) {
  if (!LineFiltered(q, step, t)) return;
  const int32_t p1 = q[-2 * step], p0 = q[-step], q0 = q[0], q1 = q[step];
  q[-step] = uint8_t((2 * p1 + p0 + q1 + 2) >> 2);
  q[0] = uint8_t((2 * q1 + q0 + p1 + 2) >> 2);
}

// One edge: `edge` points at its first q0 sample; a vertical edge steps over
// the edge by 1 and to the next line by the stride, a horizontal one the
// other way round; segment i covers four luma or two chroma lines.
template <bool kLuma, bool kVertical>
void FilterEdge(uint8_t* edge, int32_t stride, const uint8_t* word, Thresholds t,
                const uint8_t* tc0Row) {
  if (t.alpha == 0 || t.beta == 0) return;  // no line can pass the thresholds
  constexpr int32_t kLines = kLuma ? 4 : 2;
  const int32_t across = kVertical ? 1 : stride, along = kVertical ? stride : 1;
  // The strong filter is chosen for a whole edge, never for a single segment.
  if (EdgeWord(word) == kAllFour) {
    for (int32_t l = 0; l < 4 * kLines; ++l) {
      uint8_t* q = edge + l * along;
      kLuma ? LumaStrong(q, across, t) : ChromaStrong(q, across, t);
    }
    return;
  }
  for (int i = 0; i < 4; ++i) {
    const int32_t bs = word[i];
    if (bs == 0) continue;
    const int32_t tc0 = tc0Row[bs];
    for (int32_t l = 0; l < kLines; ++l) {
      uint8_t* q = edge + (i * kLines + l) * along;
      kLuma ? LumaNormal(q, across, t, tc0) : ChromaNormal(q, across, t, tc0);
    }
  }
}

}  // namespace

// Works in place, and the order matters: vertical edges left to right, then horizontal ones top to
// bottom, each reading what earlier edges wrote. Outer edges also read and change samples of the
// left and upper neighbours.
void deblock_mb_c(uint8_t* luma, uint8_t* const* chroma, const EdgeStrengths* s,
                  int32_t lumaStride, int32_t alpha, int32_t beta, const uint8_t* tc0,
                  int32_t chromaAlpha, int32_t chromaBeta, const uint8_t* chromaTc0) {
  const Thresholds lt{alpha, beta}, ct{chromaAlpha, chromaBeta};
  for (int e = 0; e < 4; ++e)
    if (EdgeWord(s->edge[e]) != 0)
      FilterEdge<true, true>(luma + 4 * e, lumaStride, s->edge[e], lt, tc0);
  for (int e = 0; e < 4; ++e)
    if (EdgeWord(s->edge[4 + e]) != 0)
      FilterEdge<true, false>(luma + 4 * e * lumaStride, lumaStride, s->edge[4 + e], lt, tc0);
  const int32_t cs = lumaStride / 2;
  for (int plane = 0; plane < 2; ++plane) {
    uint8_t* c = chroma[plane];
    if (EdgeWord(s->edge[0]) != 0) FilterEdge<false, true>(c, cs, s->edge[0], ct, chromaTc0);
    // Chroma has half the luma resolution, so its middle edge at sample 4 takes the strengths of
    // the luma edge at sample 8; the luma edges at 4 and 12 have no chroma counterpart.
    if (EdgeWord(s->edge[2]) != 0) FilterEdge<false, true>(c + 4, cs, s->edge[2], ct, chromaTc0);
    if (EdgeWord(s->edge[4]) != 0) FilterEdge<false, false>(c, cs, s->edge[4], ct, chromaTc0);
    if (EdgeWord(s->edge[6]) != 0)
      FilterEdge<false, false>(c + 4 * cs, cs, s->edge[6], ct, chromaTc0);
  }
}

}  // namespace nqmvr::h264k
