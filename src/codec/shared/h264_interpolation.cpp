// H.264 luma six-tap and chroma bilinear interpolation, portable forms.
#include "codec/shared/h264_interpolation.h"

#include <cstring>

#include "codec/shared/sample_math.h"

namespace nqmvr::h264k {
namespace {

inline int32_t Tap6(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f) {
  return a - 5 * b + 20 * c + 20 * d - 5 * e + f;
}

// The prediction of a w x h block at quarter phase (fx, fy) into `out`
// (rows of 16).
void LumaPredict(uint8_t* out, const uint8_t* s, int32_t st, int fx, int fy, int w, int h) {
  auto G = [&](int x, int y) -> int32_t { return s[y * st + x]; };
  // Horizontal half sample right of (x, y), vertical half sample below it.
  auto B = [&](int x, int y) -> int32_t {
    const uint8_t* p = s + y * st + x;
    return Clip255((Tap6(p[-2], p[-1], p[0], p[1], p[2], p[3]) + 16) >> 5);
  };
  auto H = [&](int x, int y) -> int32_t {
    const uint8_t* p = s + y * st + x;
    return Clip255((Tap6(p[-2 * st], p[-st], p[0], p[st], p[2 * st], p[3 * st]) + 16) >> 5);
  };
  // Centre: vertical six-tap over the unrounded horizontal sums.
  int32_t mid[21][16];
  const bool centre = (fx == 2 && fy != 0) || (fy == 2 && fx != 0);
  if (centre) {
    for (int y = 0; y < h + 5; ++y)
      for (int x = 0; x < w; ++x) {
        const uint8_t* p = s + (y - 2) * st + x;
        mid[y][x] = Tap6(p[-2], p[-1], p[0], p[1], p[2], p[3]);
      }
  }
  auto J = [&](int x, int y) -> int32_t {
    return Clip255((Tap6(mid[y][x], mid[y + 1][x], mid[y + 2][x], mid[y + 3][x], mid[y + 4][x],
                         mid[y + 5][x]) +
                    512) >>
                   10);
  };
  auto avg = [](int32_t a, int32_t b) { return uint8_t((a + b + 1) >> 1); };
  for (int y = 0; y < h; ++y) {
    uint8_t* o = out + 16 * y;
    for (int x = 0; x < w; ++x) {
      uint8_t v;
      switch (fy * 4 + fx) {
        case 0: v = uint8_t(G(x, y)); break;
        case 1: v = avg(G(x, y), B(x, y)); break;
        case 2: v = uint8_t(B(x, y)); break;
        case 3: v = avg(B(x, y), G(x + 1, y)); break;
        case 4: v = avg(G(x, y), H(x, y)); break;
        case 5: v = avg(B(x, y), H(x, y)); break;
        case 6: v = avg(B(x, y), J(x, y)); break;
        case 7: v = avg(B(x, y), H(x + 1, y)); break;
        case 8: v = uint8_t(H(x, y)); break;
        case 9: v = avg(H(x, y), J(x, y)); break;
        case 10: v = uint8_t(J(x, y)); break;
        case 11: v = avg(J(x, y), H(x + 1, y)); break;
        case 12: v = avg(H(x, y), G(x, y + 1)); break;
        case 13: v = avg(H(x, y), B(x, y + 1)); break;
        case 14: v = avg(J(x, y), B(x, y + 1)); break;
        default: v = avg(H(x + 1, y), B(x, y + 1)); break;
      }
      o[x] = v;
    }
  }
}

void ChromaPredict(uint8_t* out, const uint8_t* s, int32_t st, int dx, int dy, int w, int h) {
  const int32_t wa = (8 - dx) * (8 - dy), wb = dx * (8 - dy), wc = (8 - dx) * dy, wd = dx * dy;
  for (int y = 0; y < h; ++y) {
    const uint8_t* r0 = s + y * st;
    const uint8_t* r1 = r0 + st;
    uint8_t* o = out + 16 * y;
    if ((dx | dy) == 0) {
      std::memcpy(o, r0, size_t(w));
      continue;
    }
    for (int x = 0; x < w; ++x)
      o[x] = uint8_t((wa * r0[x] + wb * r0[x + 1] + wc * r1[x] + wd * r1[x + 1] + 32) >> 6);
  }
}

void Store(uint8_t* dst, int32_t dstStride, const uint8_t* p, int w, int h) {
  for (int y = 0; y < h; ++y) std::memcpy(dst + y * dstStride, p + 16 * y, size_t(w));
}

void Average(uint8_t* dst, int32_t dstStride, const uint8_t* p, int w, int h) {
  for (int y = 0; y < h; ++y) {
    uint8_t* d = dst + y * dstStride;
    for (int x = 0; x < w; ++x) d[x] = uint8_t((d[x] + p[16 * y + x] + 1) >> 1);
  }
}

}  // namespace

void luma_put_c(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride, int fx,
                int fy, int w, int h) {
  uint8_t p[256];
  LumaPredict(p, src, srcStride, fx, fy, w, h);
  Store(dst, dstStride, p, w, h);
}

void luma_avg_c(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride, int fx,
                int fy, int w, int h) {
  uint8_t p[256];
  LumaPredict(p, src, srcStride, fx, fy, w, h);
  Average(dst, dstStride, p, w, h);
}

void chroma_put_c(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride, int dx,
                  int dy, int w, int h) {
  uint8_t p[256];
  ChromaPredict(p, src, srcStride, dx, dy, w, h);
  Store(dst, dstStride, p, w, h);
}

void chroma_avg_c(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride, int dx,
                  int dy, int w, int h) {
  uint8_t p[256];
  ChromaPredict(p, src, srcStride, dx, dy, w, h);
  Average(dst, dstStride, p, w, h);
}

}  // namespace nqmvr::h264k
