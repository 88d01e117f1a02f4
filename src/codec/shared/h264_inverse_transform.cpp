// Inverse transforms with built-in dequantisation (portable forms): 4x4
// luma, the four 4x4 blocks of an 8x8 quadrant, 8x8 luma and the chroma
// residual of one plane (2x2 DC transform plus four 4x4 blocks). Each adds
// its residual to the prediction at dst and clears the coefficients.
#include <cstring>

#include "codec/shared/h264_kernels.h"
#include "codec/shared/sample_math.h"

namespace nqmvr::h264k {
namespace {

inline int16_t Wrap16(int32_t v) { return int16_t(uint16_t(uint32_t(v))); }

// Sums of the 4x4 transform wrap like 32-bit registers (well defined here:
// unsigned arithmetic, arithmetic shift of the signed value).
inline uint32_t Sar(uint32_t v, int n) { return uint32_t(int32_t(v) >> n); }

// The 4x4 inverse transform of dequantised values d (index 4u + v), first
// along u for every v, then along v; adds (r + 32) >> 6 to dst.
void Transform4x4Add(uint8_t* dst, int32_t stride, const uint32_t* d) {
  uint32_t t[16];  // t[4u + v] after the horizontal pass, formed for all v at once
  for (int v = 0; v < 4; ++v) {
    const uint32_t e0 = d[v] + d[8 + v], e1 = d[v] - d[8 + v];
    const uint32_t e2 = Sar(d[4 + v], 1) - d[12 + v], e3 = d[4 + v] + Sar(d[12 + v], 1);
    t[v] = e0 + e3;
    t[4 + v] = e1 + e2;
    t[8 + v] = e1 - e2;
    t[12 + v] = e0 - e3;
  }
  for (int u = 0; u < 4; ++u) {
    const uint32_t* c = t + 4 * u;
    const uint32_t e0 = c[0] + c[2], e1 = c[0] - c[2];
    const uint32_t e2 = Sar(c[1], 1) - c[3], e3 = c[1] + Sar(c[3], 1);
    uint8_t* p = dst + u;
    p[0] = Clip255(p[0] + int32_t(Sar(e0 + e3 + 32, 6)));
    p[stride] = Clip255(p[stride] + int32_t(Sar(e1 + e2 + 32, 6)));
    p[2 * stride] = Clip255(p[2 * stride] + int32_t(Sar(e1 - e2 + 32, 6)));
    p[3 * stride] = Clip255(p[3 * stride] + int32_t(Sar(e0 - e3 + 32, 6)));
  }
}

// One 8x8 inverse transform stage over eight values, every result kept as a
// wrapped signed 16-bit value.
void Transform8(const int16_t* in, int16_t* out) {
  const int32_t d0 = in[0], d1 = in[1], d2 = in[2], d3 = in[3];
  const int32_t d4 = in[4], d5 = in[5], d6 = in[6], d7 = in[7];
  const int16_t a0 = Wrap16(d0 + d4), a4 = Wrap16(d0 - d4);
  const int16_t a2 = Wrap16((d2 >> 1) - d6), a6 = Wrap16(d2 + (d6 >> 1));
  const int16_t b0 = Wrap16(a0 + a6), b2 = Wrap16(a4 + a2);
  const int16_t b4 = Wrap16(a4 - a2), b6 = Wrap16(a0 - a6);
  const int16_t a1 = Wrap16(-d3 + d5 - d7 - (d7 >> 1));
  const int16_t a3 = Wrap16(d1 + d7 - d3 - (d3 >> 1));
  const int16_t a5 = Wrap16(-d1 + d7 + d5 + (d5 >> 1));
  const int16_t a7 = Wrap16(d3 + d5 + d1 + (d1 >> 1));
  const int16_t b1 = Wrap16(a1 + (a7 >> 2)), b7 = Wrap16(a7 - (a1 >> 2));
  const int16_t b3 = Wrap16(a3 + (a5 >> 2)), b5 = Wrap16((a3 >> 2) - a5);
  out[0] = Wrap16(b0 + b7);
  out[1] = Wrap16(b2 + b5);
  out[2] = Wrap16(b4 + b3);
  out[3] = Wrap16(b6 + b1);
  out[4] = Wrap16(b6 - b1);
  out[5] = Wrap16(b4 - b3);
  out[6] = Wrap16(b2 - b5);
  out[7] = Wrap16(b0 - b7);
}

}  // namespace

void idct4x4_add_c(uint8_t* dst, int16_t* coeffs, const int16_t* dequant, int32_t dstStride) {
  // A block of zeros adds nothing (every sum is 0, (0 + 32) >> 6 is 0) and
  // is already clear; intra 16x16 macroblocks pass many.
  uint64_t any = 0;
  for (int i = 0; i < 16; i += 4) {
    uint64_t w;
    std::memcpy(&w, coeffs + i, 8);
    any |= w;
  }
  if (any == 0) return;
  // Index 4u + v takes the factor row[v + 4 (u & 1)], which is row[index & 7].
  uint32_t d[16];
  for (int i = 0; i < 16; ++i) d[i] = uint32_t(int32_t(coeffs[i]) * dequant[i & 7]);
  Transform4x4Add(dst, dstStride, d);
  ClearCoeffs<16>(coeffs);
}

void idct4x4_add_8x8_c(uint8_t* dst, int16_t* coeffs, const int16_t* dequant,
                          int32_t dstStride) {
  idct4x4_add_c(dst, coeffs, dequant, dstStride);
  idct4x4_add_c(dst + 4, coeffs + 16, dequant, dstStride);
  idct4x4_add_c(dst + 4 * dstStride, coeffs + 64, dequant, dstStride);
  idct4x4_add_c(dst + 4 * dstStride + 4, coeffs + 80, dequant, dstStride);
}

void idct8x8_add_c(uint8_t* dst, int16_t* coeffs, const int16_t* dequant, int32_t dstStride) {
  // Rows of the 8x8 table by u: 0 for u % 4 == 0, 1 for odd u, 2 for u % 4 == 2.
  static constexpr int kRowOfU[8] = {0, 1, 2, 1, 0, 1, 2, 1};
  int16_t d[64];
  for (int u = 0; u < 8; ++u)
    for (int v = 0; v < 8; ++v)
      d[8 * u + v] = Wrap16(int32_t(coeffs[8 * u + v]) * dequant[8 * kRowOfU[u] + v]);
  // Along u for every v.
  int16_t t[64];
  for (int v = 0; v < 8; ++v) {
    int16_t in[8], out[8];
    for (int u = 0; u < 8; ++u) in[u] = d[8 * u + v];
    Transform8(in, out);
    for (int u = 0; u < 8; ++u) t[8 * u + v] = out[u];
  }
  // Along v for every u, then add.
  for (int u = 0; u < 8; ++u) {
    int16_t out[8];
    Transform8(t + 8 * u, out);
    for (int v = 0; v < 8; ++v) {
      uint8_t* p = dst + v * dstStride + u;
      *p = Clip255(*p + ((int32_t(out[v]) + 32) >> 6));
    }
  }
  ClearCoeffs<64>(coeffs);
}

void chroma_residual_8x8_c(uint8_t* dst, int16_t* coeffs, const int16_t* dequant,
                              int32_t dstStride) {
  uint32_t d[4][16];
  for (int b = 0; b < 4; ++b)  // factors as for 4x4 luma blocks
    for (int i = 0; i < 16; ++i)
      d[b][i] = uint32_t(Wrap16(int32_t(coeffs[16 * b + i]) * dequant[i & 7]));
  const int32_t d0 = int32_t(d[0][0]), d1 = int32_t(d[1][0]), d2 = int32_t(d[2][0]),
                d3 = int32_t(d[3][0]);
  const int32_t f[4] = {d0 + d1 + d2 + d3, d0 - d1 + d2 - d3, d0 + d1 - d2 - d3, d0 - d1 - d2 + d3};
  for (int b = 0; b < 4; ++b) {
    d[b][0] = uint32_t(f[b] / 2);  // truncates toward zero
    Transform4x4Add(dst + (b >> 1) * 4 * dstStride + (b & 1) * 4, dstStride, d[b]);
  }
  ClearCoeffs<64>(coeffs);
}

}  // namespace nqmvr::h264k
