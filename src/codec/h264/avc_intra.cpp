// Decoder A's intra predictors (ITU-T H.264 8.3): nine 4x4 modes, four
// 16x16 modes and four chroma modes, writing the prediction into the
// picture. Neighbour samples are read from the picture itself; the modes
// that need a neighbour are refused by the macroblock layer where it is
// missing, so only DC and the above-right samples depend on `avail`.
#include <cstring>

#include "codec/h264/avc_internal.h"
#include "codec/shared/sample_math.h"

namespace nqmvr {
namespace {

using h264k::Clip255;

// 4x4 availability bits: 0 left, 1 above, 2 above right, 3 above left.
struct Edge4 {
  int32_t t[8];  // above, above right
  int32_t l[4];
  int32_t q;  // above left
};

Edge4 Load4(const uint8_t* d, int32_t avail, int32_t s) {
  Edge4 e{};
  if (avail & 2)
    for (int i = 0; i < 4; ++i) e.t[i] = d[i - s];
  for (int i = 4; i < 8; ++i) e.t[i] = (avail & 4) ? d[i - s] : e.t[3];
  if (avail & 1)
    for (int i = 0; i < 4; ++i) e.l[i] = d[i * s - 1];
  if ((avail & 8) || ((avail & 3) == 3)) e.q = d[-s - 1];
  return e;
}

void Fill4(uint8_t* d, int32_t s, int32_t v) {
  for (int y = 0; y < 4; ++y) std::memset(d + y * s, v, 4);
}

void avc_pred4x4_vertical(uint8_t* d, int32_t a, int32_t s) {
  for (int y = 0; y < 4; ++y) std::memcpy(d + y * s, d - s, 4);
}
void avc_pred4x4_horizontal(uint8_t* d, int32_t a, int32_t s) {
  for (int y = 0; y < 4; ++y) std::memset(d + y * s, d[y * s - 1], 4);
}
void avc_pred4x4_dc(uint8_t* d, int32_t a, int32_t s) {
  const Edge4 e = Load4(d, a, s);
  int32_t v = 128;
  const int32_t st = e.t[0] + e.t[1] + e.t[2] + e.t[3], sl = e.l[0] + e.l[1] + e.l[2] + e.l[3];
  if ((a & 3) == 3) v = (st + sl + 4) >> 3;
  else if (a & 1) v = (sl + 2) >> 2;
  else if (a & 2) v = (st + 2) >> 2;
  Fill4(d, s, v);
}
void avc_pred4x4_diag_down_left(uint8_t* d, int32_t a, int32_t s) {
  const Edge4 e = Load4(d, a, s);
  const int32_t* t = e.t;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      const int i = x + y;
      d[y * s + x] = uint8_t(i == 6 ? (t[6] + 3 * t[7] + 2) >> 2
                                    : (t[i] + 2 * t[i + 1] + t[i + 2] + 2) >> 2);
    }
}
// Samples of the left column and top row as one line: p[0] = l[3] ...
// p[3] = l[0], p[4] = corner, p[5..8] = t[0..3].
void Line(const Edge4& e, int32_t* p) {
  for (int i = 0; i < 4; ++i) p[i] = e.l[3 - i];
  p[4] = e.q;
  for (int i = 0; i < 4; ++i) p[5 + i] = e.t[i];
}
void avc_pred4x4_diag_down_right(uint8_t* d, int32_t a, int32_t s) {
  int32_t p[9];
  Line(Load4(d, a, s), p);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      const int c = 4 + x - y;  // the line position of the diagonal
      d[y * s + x] = uint8_t((p[c - 1] + 2 * p[c] + p[c + 1] + 2) >> 2);
    }
}
// Above samples with the corner at index -1, left samples likewise.
struct Sides {
  const Edge4& e;
  int32_t T(int i) const { return i < 0 ? e.q : e.t[i]; }
  int32_t L(int j) const { return j < 0 ? e.q : e.l[j]; }
};

void avc_pred4x4_vertical_right(uint8_t* d, int32_t a, int32_t s) {
  const Edge4 e = Load4(d, a, s);
  const Sides p{e};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      const int z = 2 * x - y, i = x - (y >> 1);
      int32_t v;
      if (z >= 0 && !(z & 1)) v = (p.T(i - 1) + p.T(i) + 1) >> 1;
      else if (z >= 0) v = (p.T(i - 2) + 2 * p.T(i - 1) + p.T(i) + 2) >> 2;
      else if (z == -1) v = (p.L(0) + 2 * e.q + p.T(0) + 2) >> 2;
      else v = (p.L(y - 1) + 2 * p.L(y - 2) + p.L(y - 3) + 2) >> 2;
      d[y * s + x] = uint8_t(v);
    }
}
void avc_pred4x4_horizontal_down(uint8_t* d, int32_t a, int32_t s) {
  const Edge4 e = Load4(d, a, s);
  const Sides p{e};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      const int z = 2 * y - x, j = y - (x >> 1);
      int32_t v;
      if (z >= 0 && !(z & 1)) v = (p.L(j - 1) + p.L(j) + 1) >> 1;
      else if (z >= 0) v = (p.L(j - 2) + 2 * p.L(j - 1) + p.L(j) + 2) >> 2;
      else if (z == -1) v = (p.L(0) + 2 * e.q + p.T(0) + 2) >> 2;
      else v = (p.T(x - 1) + 2 * p.T(x - 2) + p.T(x - 3) + 2) >> 2;
      d[y * s + x] = uint8_t(v);
    }
}
void avc_pred4x4_vertical_left(uint8_t* d, int32_t a, int32_t s) {
  const Edge4 e = Load4(d, a, s);
  const int32_t* t = e.t;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      const int i = x + (y >> 1);
      d[y * s + x] = uint8_t((y & 1) ? (t[i] + 2 * t[i + 1] + t[i + 2] + 2) >> 2
                                     : (t[i] + t[i + 1] + 1) >> 1);
    }
}
void avc_pred4x4_horizontal_up(uint8_t* d, int32_t a, int32_t s) {
  const Edge4 e = Load4(d, a, s);
  const int32_t* l = e.l;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      const int z = x + 2 * y;
      int32_t v;
      if (z > 5) v = l[3];
      else if (z == 5) v = (l[2] + 3 * l[3] + 2) >> 2;
      else if (!(z & 1)) v = (l[y + (x >> 1)] + l[y + (x >> 1) + 1] + 1) >> 1;
      else v = (l[y + (x >> 1)] + 2 * l[y + (x >> 1) + 1] + l[y + (x >> 1) + 2] + 2) >> 2;
      d[y * s + x] = uint8_t(v);
    }
}

// ---- 16x16 (availability bits 0 left, 1 above) ----

void avc_pred16_dc(uint8_t* d, int32_t a, int32_t s) {
  int32_t st = 0, sl = 0;
  if (a & 2)
    for (int i = 0; i < 16; ++i) st += d[i - s];
  if (a & 1)
    for (int i = 0; i < 16; ++i) sl += d[i * s - 1];
  int32_t v = 128;
  if ((a & 3) == 3) v = (st + sl + 16) >> 5;
  else if (a & 1) v = (sl + 8) >> 4;
  else if (a & 2) v = (st + 8) >> 4;
  for (int y = 0; y < 16; ++y) std::memset(d + y * s, v, 16);
}
void avc_pred16_horizontal(uint8_t* d, int32_t a, int32_t s) {
  for (int y = 0; y < 16; ++y) std::memset(d + y * s, d[y * s - 1], 16);
}
void avc_pred16_vertical(uint8_t* d, int32_t a, int32_t s) {
  for (int y = 0; y < 16; ++y) std::memcpy(d + y * s, d - s, 16);
}
void avc_pred16_plane(uint8_t* d, int32_t a, int32_t s) {
  const uint8_t* t = d - s;
  int32_t hs = 0, vs = 0;
  for (int i = 0; i < 8; ++i) {
    hs += (i + 1) * (t[8 + i] - (i == 7 ? t[-1] : t[6 - i]));
    vs += (i + 1) * (d[(8 + i) * s - 1] - (i == 7 ? t[-1] : d[(6 - i) * s - 1]));
  }
  const int32_t b = (5 * hs + 32) >> 6, c = (5 * vs + 32) >> 6;
  const int32_t base = 16 * (d[15 * s - 1] + t[15]);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      d[y * s + x] = Clip255((base + b * (x - 7) + c * (y - 7) + 16) >> 5);
}

// ---- chroma 8x8 ----

void avc_pred_chroma_dc(uint8_t* d, int32_t a, int32_t s) {
  for (int qy = 0; qy < 2; ++qy)
    for (int qx = 0; qx < 2; ++qx) {
      int32_t st = 0, sl = 0;
      for (int i = 0; i < 4; ++i) {
        if (a & 2) st += d[4 * qx + i - s];
        if (a & 1) sl += d[(4 * qy + i) * s - 1];
      }
      int32_t v = 128;
      const bool both = (a & 3) == 3;
      if (both && qx == qy) v = (st + sl + 4) >> 3;
      else if (both) v = qx ? (st + 2) >> 2 : (sl + 2) >> 2;
      else if (a & 1) v = (sl + 2) >> 2;
      else if (a & 2) v = (st + 2) >> 2;
      for (int y = 0; y < 4; ++y) std::memset(d + (4 * qy + y) * s + 4 * qx, v, 4);
    }
}
void avc_pred_chroma_horizontal(uint8_t* d, int32_t a, int32_t s) {
  for (int y = 0; y < 8; ++y) std::memset(d + y * s, d[y * s - 1], 8);
}
void avc_pred_chroma_vertical(uint8_t* d, int32_t a, int32_t s) {
  for (int y = 0; y < 8; ++y) std::memcpy(d + y * s, d - s, 8);
}
void avc_pred_chroma_plane(uint8_t* d, int32_t a, int32_t s) {
  const uint8_t* t = d - s;
  int32_t hs = 0, vs = 0;
  for (int i = 0; i < 4; ++i) {
    hs += (i + 1) * (t[4 + i] - (i == 3 ? t[-1] : t[2 - i]));
    vs += (i + 1) * (d[(4 + i) * s - 1] - (i == 3 ? t[-1] : d[(2 - i) * s - 1]));
  }
  const int32_t b = (17 * hs + 16) >> 5, c = (17 * vs + 16) >> 5;
  const int32_t base = 16 * (d[7 * s - 1] + t[7]);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      d[y * s + x] = Clip255((base + b * (x - 3) + c * (y - 3) + 16) >> 5);
}

}  // namespace

void avc_init_intra_routines(AvcContextRoutines* r) {
  r->pred4x4[0] = avc_pred4x4_vertical;
  r->pred4x4[1] = avc_pred4x4_horizontal;
  r->pred4x4[2] = avc_pred4x4_dc;
  r->pred4x4[3] = avc_pred4x4_diag_down_left;
  r->pred4x4[4] = avc_pred4x4_diag_down_right;
  r->pred4x4[5] = avc_pred4x4_vertical_right;
  r->pred4x4[6] = avc_pred4x4_horizontal_down;
  r->pred4x4[7] = avc_pred4x4_vertical_left;
  r->pred4x4[8] = avc_pred4x4_horizontal_up;
  r->predChroma[0] = avc_pred_chroma_dc;
  r->predChroma[1] = avc_pred_chroma_horizontal;
  r->predChroma[2] = avc_pred_chroma_vertical;
  r->predChroma[3] = avc_pred_chroma_plane;
  r->pred16[0] = avc_pred16_dc;
  r->pred16[1] = avc_pred16_horizontal;
  r->pred16[2] = avc_pred16_vertical;
  r->pred16[3] = avc_pred16_plane;
}

}  // namespace nqmvr
