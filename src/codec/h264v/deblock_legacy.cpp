// Loop-filter mode 0 (portable form of the legacy picture slot): an older
// filter on the 40-row QP scale whose normal filter updates p1/q1 from the
// filtered p0/q0 and whose strong filter is chosen by the QP itself.
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "codec/h264v/deblock_tables.h"
#include "codec/h264v/routine_slots.h"
#include "codec/shared/sample_math.h"

namespace nqmvr::h264v {

using h264k::Clip255;
using h264k::Clip3;
namespace {

struct Plane {
  int32_t qp;  // QP of the plane's scale (QPl or QPc), for the strong filter
  int32_t alpha, beta;
  const uint8_t* tc0;
  bool luma;
};

// Samples across an edge: q[-k * step] is p(k-1), q[k * step] is q(k).
void Normal(uint8_t* q, int32_t step, const Plane& pl, int32_t tc0) {
  const int32_t p2 = q[-3 * step], p1 = q[-2 * step], p0 = q[-step];
  const int32_t q0 = q[0], q1 = q[step], q2 = q[2 * step];
  if (!(std::abs(p0 - q0) < pl.alpha && std::abs(p1 - p0) < pl.beta && std::abs(q1 - q0) < pl.beta))
    return;
  const bool ap = std::abs(p2 - p0) < pl.beta, aq = std::abs(q2 - q0) < pl.beta;
  const int32_t tc = tc0 + ap + aq;
  const int32_t delta = Clip3(-tc, tc, ((q0 - p0) * 4 + (p1 - q1) + 4) >> 3);
  const int32_t p0f = Clip255(p0 + delta), q0f = Clip255(q0 - delta);
  q[-step] = uint8_t(p0f);
  q[0] = uint8_t(q0f);
  if (!pl.luma) return;
  if (ap) q[-2 * step] = uint8_t(p1 + Clip3(-tc0, tc0, (p0f + p2 - 2 * p1) >> 1));
  if (aq) q[step] = uint8_t(q1 + Clip3(-tc0, tc0, (q0f + q2 - 2 * q1) >> 1));
}

void Strong(uint8_t* q, int32_t step, const Plane& pl) {
  const int32_t p3 = q[-4 * step], p2 = q[-3 * step], p1 = q[-2 * step], p0 = q[-step];
  const int32_t q0 = q[0], q1 = q[step], q2 = q[2 * step], q3 = q[3 * step];
  const bool ap = std::abs(p2 - p0) < pl.beta, aq = std::abs(q2 - q0) < pl.beta;
  const int32_t step0 = std::abs(p0 - q0);
  if (!(ap && aq && step0 >= 2 && step0 < (pl.qp >> 2))) {
    Normal(q, step, pl, pl.tc0[4]);
    return;
  }
  q[-step] = uint8_t((p2 + 2 * (p1 + p0 + q0) + q1 + 4) >> 3);
  q[0] = uint8_t((q2 + 2 * (q1 + q0 + p0) + p1 + 4) >> 3);
  q[-2 * step] = uint8_t((p3 + 2 * (p2 + p1 + p0) + q0 + 4) >> 3);
  q[step] = uint8_t((q3 + 2 * (q2 + q1 + q0) + p0 + 4) >> 3);
  if (pl.luma) {
    q[-3 * step] = uint8_t((2 * p3 + 3 * p2 + p1 + p0 + q0 + 4) >> 3);
    q[2 * step] = uint8_t((2 * q3 + 3 * q2 + q1 + q0 + p0 + 4) >> 3);
  }
}

// One edge of `lines` lines (4 segments of lines / 4 each).
void FilterEdge(uint8_t* edge, int32_t across, int32_t along, int32_t lines, const uint8_t* word,
                const Plane& pl) {
  if (Word(word) == 0) return;
  const bool strong = Word(word) == kAllFour;
  const int32_t perSegment = lines / 4;
  for (int32_t l = 0; l < lines; ++l) {
    const int32_t bs = word[l / perSegment];
    if (bs == 0) continue;
    uint8_t* q = edge + l * along;
    strong ? Strong(q, across, pl) : Normal(q, across, pl, pl.tc0[bs]);
  }
}

}  // namespace

void H264_deblockPictureLegacy_c(const DeblockPicture* pic) {
  const DeblockTables& t = kDeblockTables40;
  // The strong filter's bound is the QP itself; only the table lookups are
  // held to the 40 rows.
  const int32_t qpl = pic->qp < 0 ? 0 : pic->qp;
  const int32_t row = t.Clamp(qpl);
  const int32_t qpc = t.Clamp(t.chromaQp[row]);
  const Plane luma{qpl, t.alpha[row], t.beta[row], t.tc0[row], true};
  const Plane chroma{qpc, t.alpha[qpc], t.beta[qpc], t.tc0[qpc], false};

  const int32_t w = pic->codedWidth, cw = w / 2;
  H264_forEachDeblockMacroblock(pic, [&](uint8_t* y, size_t chromaOffset, const EdgeStrengths& s) {
    for (int e = 0; e < 4; ++e) FilterEdge(y + 4 * e, 1, w, 16, s.edge[e], luma);
    for (int e = 0; e < 4; ++e) FilterEdge(y + 4 * e * w, w, 1, 16, s.edge[4 + e], luma);
    for (uint8_t* c : {pic->c1 + chromaOffset, pic->c2 + chromaOffset}) {
      FilterEdge(c, 1, cw, 8, s.edge[0], chroma);
      FilterEdge(c + 4, 1, cw, 8, s.edge[2], chroma);
      FilterEdge(c, cw, 1, 8, s.edge[4], chroma);
      FilterEdge(c + 4 * cw, cw, 1, 8, s.edge[6], chroma);
    }
  });
}

}  // namespace nqmvr::h264v
