// A syntax "20" picture with AC levels at a QP where the filter acts,
// decoded under each loop-filter mode and compared with a model of the
// filters written here independently of the decoder: the B picture is
// decoded once with B deblocking off (the unfiltered reconstruction) and
// once with it on; the model filters the first into the second.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <random>

#include "jm20_test_support.h"

namespace nqmvr::h264v {
namespace {

using jm20test::Concat;
using jm20test::Decoder;
using jm20test::Messages;
using test::Jm20PictureWriter;
using test::Jm20Record;
using test::Jm20Residual;
using test::Jm20Stream;

constexpr int kW = 48, kH = 48;
constexpr int kQp = 28;

struct Planes {
  std::vector<uint8_t> y, cb, cr;
};

// ---- the model ----

struct Thresholds {
  int alpha, beta, tc0;  // tc0 of strength 3 (strength 4 repeats it)
  int qp;                // the legacy strong filter's bound is qp >> 2
};

int Clip3(int lo, int hi, int v) { return v < lo ? lo : v > hi ? hi : v; }
int Clip255(int v) { return Clip3(0, 255, v); }

// Samples across an edge: at(k) for k = -4..3 is p3..p0, q0..q3.
struct Line {
  uint8_t* base;
  int step;
  int get(int k) const { return base[k * step]; }
  void set(int k, int v) { base[k * step] = uint8_t(v); }
};

bool LineFiltered(const Line& l, const Thresholds& t) {
  const int p1 = l.get(-2), p0 = l.get(-1), q0 = l.get(0), q1 = l.get(1);
  return std::abs(p0 - q0) < t.alpha && std::abs(p1 - p0) < t.beta && std::abs(q1 - q0) < t.beta;
}

// The H.264 filter of modes 1 and 2.
void StandardLine(Line l, const Thresholds& t, bool strong, bool luma) {
  if (!LineFiltered(l, t)) return;
  const int p3 = l.get(-4), p2 = l.get(-3), p1 = l.get(-2), p0 = l.get(-1);
  const int q0 = l.get(0), q1 = l.get(1), q2 = l.get(2), q3 = l.get(3);
  const bool ap = std::abs(p2 - p0) < t.beta, aq = std::abs(q2 - q0) < t.beta;
  if (!luma) {
    if (strong) {
      l.set(-1, (2 * p1 + p0 + q1 + 2) >> 2);
      l.set(0, (2 * q1 + q0 + p1 + 2) >> 2);
    } else {
      const int d = Clip3(-(t.tc0 + 1), t.tc0 + 1, ((q0 - p0) * 4 + (p1 - q1) + 4) >> 3);
      l.set(-1, Clip255(p0 + d));
      l.set(0, Clip255(q0 - d));
    }
    return;
  }
  if (strong) {
    const bool small = std::abs(p0 - q0) < (t.alpha >> 2) + 2;
    if (ap && small) {
      l.set(-1, (p2 + 2 * p1 + 2 * p0 + 2 * q0 + q1 + 4) >> 3);
      l.set(-2, (p2 + p1 + p0 + q0 + 2) >> 2);
      l.set(-3, (2 * p3 + 3 * p2 + p1 + p0 + q0 + 4) >> 3);
    } else {
      l.set(-1, (2 * p1 + p0 + q1 + 2) >> 2);
    }
    if (aq && small) {
      l.set(0, (q2 + 2 * q1 + 2 * q0 + 2 * p0 + p1 + 4) >> 3);
      l.set(1, (q2 + q1 + q0 + p0 + 2) >> 2);
      l.set(2, (2 * q3 + 3 * q2 + q1 + q0 + p0 + 4) >> 3);
    } else {
      l.set(0, (2 * q1 + q0 + p1 + 2) >> 2);
    }
    return;
  }
  const int tc = t.tc0 + ap + aq;
  const int d = Clip3(-tc, tc, ((q0 - p0) * 4 + (p1 - q1) + 4) >> 3);
  l.set(-1, Clip255(p0 + d));
  l.set(0, Clip255(q0 - d));
  if (ap) l.set(-2, p1 + Clip3(-t.tc0, t.tc0, (p2 + ((p0 + q0 + 1) >> 1) - 2 * p1) >> 1));
  if (aq) l.set(1, q1 + Clip3(-t.tc0, t.tc0, (q2 + ((p0 + q0 + 1) >> 1) - 2 * q1) >> 1));
}

// The legacy filter of mode 0.
void LegacyNormal(Line l, const Thresholds& t, bool luma) {
  if (!LineFiltered(l, t)) return;
  const int p2 = l.get(-3), p1 = l.get(-2), p0 = l.get(-1);
  const int q0 = l.get(0), q1 = l.get(1), q2 = l.get(2);
  const bool ap = std::abs(p2 - p0) < t.beta, aq = std::abs(q2 - q0) < t.beta;
  const int tc = t.tc0 + ap + aq;
  const int d = Clip3(-tc, tc, ((q0 - p0) * 4 + (p1 - q1) + 4) >> 3);
  const int p0f = Clip255(p0 + d), q0f = Clip255(q0 - d);
  l.set(-1, p0f);
  l.set(0, q0f);
  if (!luma) return;
  if (ap) l.set(-2, p1 + Clip3(-t.tc0, t.tc0, (p0f + p2 - 2 * p1) >> 1));
  if (aq) l.set(1, q1 + Clip3(-t.tc0, t.tc0, (q0f + q2 - 2 * q1) >> 1));
}

void LegacyLine(Line l, const Thresholds& t, bool strong, bool luma) {
  if (!strong) return LegacyNormal(l, t, luma);
  const int p3 = l.get(-4), p2 = l.get(-3), p1 = l.get(-2), p0 = l.get(-1);
  const int q0 = l.get(0), q1 = l.get(1), q2 = l.get(2), q3 = l.get(3);
  const bool ap = std::abs(p2 - p0) < t.beta, aq = std::abs(q2 - q0) < t.beta;
  const int step = std::abs(p0 - q0);
  // Only the two side conditions and the step bound: no alpha or beta test
  // of p1/q1 on this path.
  if (!(ap && aq && step >= 2 && step < (t.qp >> 2))) return LegacyNormal(l, t, luma);
  l.set(-1, (p2 + 2 * (p1 + p0 + q0) + q1 + 4) >> 3);
  l.set(0, (q2 + 2 * (q1 + q0 + p0) + p1 + 4) >> 3);
  l.set(-2, (p3 + 2 * (p2 + p1 + p0) + q0 + 4) >> 3);
  l.set(1, (q3 + 2 * (q2 + q1 + q0) + p0 + 4) >> 3);
  if (luma) {
    l.set(-3, (2 * p3 + 3 * p2 + p1 + p0 + q0 + 4) >> 3);
    l.set(2, (2 * q3 + 3 * q2 + q1 + q0 + p0 + 4) >> 3);
  }
}

using LineFilter = void (*)(Line, const Thresholds&, bool, bool);

// An edge of `lines` lines starting at `at`; `across` steps over the edge,
// `along` to the next line.
void Edge(uint8_t* at, int across, int along, int lines, const Thresholds& t, bool strong, bool luma,
          LineFilter f) {
  for (int i = 0; i < lines; ++i) f(Line{at + i * along, across}, t, strong, luma);
}

// Every macroblock is intra: macroblock edges strength 4 (strong) inside the
// picture, internal edges strength 3.
void ModelPicture(Planes* p, const Thresholds& luma, const Thresholds& chroma, LineFilter f) {
  const int cw = kW / 2;
  for (int mbY = 0; mbY < kH / 16; ++mbY)
    for (int mbX = 0; mbX < kW / 16; ++mbX) {
      uint8_t* y = p->y.data() + 16 * mbY * kW + 16 * mbX;
      for (int e = 0; e < 4; ++e)
        if (e > 0 || mbX > 0) Edge(y + 4 * e, 1, kW, 16, luma, e == 0, true, f);
      for (int e = 0; e < 4; ++e)
        if (e > 0 || mbY > 0) Edge(y + 4 * e * kW, kW, 1, 16, luma, e == 0, true, f);
      for (auto* plane : {&p->cb, &p->cr}) {
        uint8_t* c = plane->data() + 8 * mbY * cw + 8 * mbX;
        if (mbX > 0) Edge(c, 1, cw, 8, chroma, true, false, f);
        Edge(c + 4, 1, cw, 8, chroma, false, false, f);
        if (mbY > 0) Edge(c, cw, 1, 8, chroma, true, false, f);
        Edge(c + 4 * cw, cw, 1, 8, chroma, false, false, f);
      }
    }
}

// ---- the stream ----

// Group: a flat I picture, then a B picture of intra 16x16 macroblocks with
// DC and AC levels. The B picture's first macroblock carries a DC level of
// 64k in block k only (+k after the transform), the others random levels;
// the centre one stands about 90 above its neighbours, a step between the
// alphas of the two scales.
std::vector<uint8_t> Group(int8_t lfIdc) {
  Jm20Stream s(kW, kH);
  Jm20PictureWriter i(&s, test::JM20_PIC_I, 0, kQp);
  for (int m = 0; m < 9; ++m) i.Intra16x16(0, Jm20Residual{});
  EXPECT_TRUE(i.ok());
  Jm20PictureWriter b(&s, test::JM20_PIC_B, 0, kQp);
  std::mt19937 rng(20);
  for (int m = 0; m < 9; ++m) {
    Jm20Residual r;
    for (int k = 0; k < 16; ++k) {
      if (m == 0) {
        r.c[16 * k] = int16_t(64 * k);
        continue;
      }
      r.c[16 * k] = int16_t(64 * int(rng() % 13) - 6 * 64 + (m == 4 ? 90 * 64 : 0));
      for (int a = 0; a < 2; ++a) r.c[16 * k + 1 + rng() % 15] = int16_t(int(rng() % 257) - 128);
    }
    if (m % 3 != 0) {
      for (int c = 0; c < 8; ++c) r.c[256 + 16 * c] = int16_t(int(rng() % 3) - 1);
      r.c[256 + 16 * (m % 8) + 1 + m % 15] = int16_t(m % 2 ? 1 : -1);
    }
    b.Intra16x16(0, r);
  }
  EXPECT_TRUE(b.ok());
  return Concat({Jm20Record(FRAME_TYPE_I, 0, kQp, lfIdc, i.Finish()),
                 Jm20Record(FRAME_TYPE_B, 0, kQp, lfIdc, b.Finish())});
}

// The B picture (output picture 0 of the group).
Planes DecodeB(int8_t lfIdc, uint32_t deblockB) {
  Decoder d(kW, kH, 0, 0, deblockB);
  Messages m;
  EXPECT_EQ(d.Decode(Group(lfIdc), GROUP_MODE_ANCHOR_1B), 2) << m.Text();
  Planes p;
  for (int yy = 0; yy < kH; ++yy)
    for (int x = 0; x < kW; ++x) p.y.push_back(d.Y(0, x, yy));
  for (int yy = 0; yy < kH / 2; ++yy)
    for (int x = 0; x < kW / 2; ++x) {
      p.cb.push_back(d.Cb(0, x, yy));
      p.cr.push_back(d.Cr(0, x, yy));
    }
  return p;
}

size_t Differences(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  size_t n = 0;
  for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
  return n;
}

TEST(Jm20DeblockPicture, EachLoopFilterModeMatchesTheModel) {
  const Planes raw = DecodeB(2, 0);
  // B deblocking off: the first macroblock is exactly 128 + k in block k.
  for (int yy = 0; yy < 16; ++yy)
    for (int x = 0; x < 16; ++x) ASSERT_EQ(raw.y[size_t(yy * kW + x)], 128 + 4 * (yy / 4) + x / 4) << x << "," << yy;

  // QP 28 of the older range. Modes 0 and 1: the 40-row tables at 28 for
  // luma (alpha 106, beta 13, tc0 7) and at the chroma QP 24 for chroma
  // (alpha 55, beta 11, tc0 4). Mode 2 (and -1): the H.264 tables at
  // 28 + 12 = 40 (alpha 80, beta 13, tc0 7) and at its chroma QP 36
  // (alpha 50, beta 11, tc0 4).
  struct Mode {
    int8_t lfIdc;
    Thresholds luma, chroma;
    LineFilter f;
  };
  const Mode modes[] = {
      {0, {106, 13, 7, 28}, {55, 11, 4, 24}, LegacyLine},
      {1, {106, 13, 7, 28}, {55, 11, 4, 24}, StandardLine},
      {2, {80, 13, 7, 40}, {50, 11, 4, 36}, StandardLine},
      {-1, {80, 13, 7, 40}, {50, 11, 4, 36}, StandardLine},
  };
  std::vector<Planes> outputs;
  for (const Mode& m : modes) {
    SCOPED_TRACE(int(m.lfIdc));
    const Planes got = DecodeB(m.lfIdc, 1);
    Planes want = raw;
    ModelPicture(&want, m.luma, m.chroma, m.f);
    EXPECT_GT(Differences(raw.y, want.y), 200u);
    EXPECT_GT(Differences(raw.cb, want.cb) + Differences(raw.cr, want.cr), 20u);
    for (int yy = 0; yy < kH; ++yy)
      for (int x = 0; x < kW; ++x)
        ASSERT_EQ(got.y[size_t(yy * kW + x)], want.y[size_t(yy * kW + x)]) << "luma " << x << "," << yy;
    for (int yy = 0; yy < kH / 2; ++yy)
      for (int x = 0; x < kW / 2; ++x) {
        ASSERT_EQ(got.cb[size_t(yy * kW / 2 + x)], want.cb[size_t(yy * kW / 2 + x)]) << "cb " << x << "," << yy;
        ASSERT_EQ(got.cr[size_t(yy * kW / 2 + x)], want.cr[size_t(yy * kW / 2 + x)]) << "cr " << x << "," << yy;
      }
    outputs.push_back(got);
  }
  // The three filters differ on this picture; -1 filters as 2.
  EXPECT_NE(outputs[0].y, outputs[1].y);
  EXPECT_NE(outputs[1].y, outputs[2].y);
  EXPECT_EQ(outputs[2].y, outputs[3].y);
  EXPECT_EQ(outputs[2].cb, outputs[3].cb);
}

}  // namespace
}  // namespace nqmvr::h264v
