#include "h264_kernel_checks.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace nqmvr::routines {
namespace {

constexpr int kTrials = 2000;

}  // namespace

void CompareAverageLines(AverageLinesFn* form, AverageLinesFn* ref, Rng& rng) {
  for (int t = 0; t < kTrials / 10; ++t) {
    // Widths that the SIMD form serves and widths it hands on.
    const int32_t width = (t % 2) ? 32 * int32_t(1 + rng() % 6) : int32_t(1 + rng() % 200);
    const int32_t rows = int32_t(1 + rng() % 12);
    std::vector<uint8_t> src(size_t(width) * rows);
    for (uint8_t& s : src) s = rng.Sample();
    std::vector<uint8_t> a(src.size() + 64, 5), b = a;
    form(src.data(), a.data(), width, rows);
    ref(src.data(), b.data(), width, rows);
    ASSERT_EQ(a, b) << width << "x" << rows;
  }
}

void CallAverageLines(AverageLinesFn* fn) {
  // A 704-sample plane of 18 rows: the size class the SIMD form serves.
  static std::vector<uint8_t> src(704 * 18, 50), dst(704 * 18);
  fn(src.data(), dst.data(), 704, 18);
}

void CompareResidual(ResidualAddFn* form, ResidualAddFn* ref, Rng& rng) {
  for (int t = 0; t < kTrials; ++t) {
    alignas(16) int16_t ca[96], cb[96];
    int16_t dequant[24];
    // Every fifth trial takes coefficients and factors from the whole 16-bit
    // range, extremes included, so that every wrapping sum is met.
    const bool extreme = t % 5 == 4;
    const int range = t % 3 == 0 ? 2048 : 64;
    for (int16_t& c : ca) {
      if (rng() % 4) {
        c = 0;
      } else if (extreme) {
        const uint32_t r = rng() % 4;
        c = r == 0 ? int16_t(-32768) : r == 1 ? int16_t(32767) : int16_t(uint16_t(rng()));
      } else {
        c = int16_t(int(rng() % (2 * range)) - range);
      }
    }
    for (int16_t& d : dequant)
      d = extreme ? (rng() % 3 == 0 ? int16_t(32767) : int16_t(uint16_t(rng())))
                  : int16_t(1 + rng() % 200);
    std::memcpy(cb, ca, sizeof ca);
    uint8_t a[16 * 8], b[16 * 8];
    for (uint8_t& s : a) s = rng.Sample();
    std::memcpy(b, a, sizeof a);
    form(a, ca, dequant, 16);
    ref(b, cb, dequant, 16);
    ASSERT_EQ(0, std::memcmp(a, b, sizeof a));
    ASSERT_EQ(0, std::memcmp(ca, cb, sizeof ca));
  }
}

void CallResidual(ResidualAddFn* fn) {
  alignas(16) static int16_t c[96];
  static int16_t dequant[24];
  static uint8_t d[16 * 8];
  for (int i = 0; i < 96; i += 7) c[i] = int16_t(i - 40);
  for (int16_t& q : dequant) q = 16;
  fn(d, c, dequant, 16);
}

void CompareDeblockMb(DeblockMbFn* form, DeblockMbFn* ref, Rng& rng) {
  const int32_t stride = 48;
  // The line kinds met on strong left luma edges (bit 0: the line passes
  // the edge test, bit 1: p side fully smoothed, bit 2: q side), and how
  // many such edges held passing and failing lines together.
  bool kindSeen[8] = {};
  int mixedEdges = 0;
  for (int t = 0; t < kTrials; ++t) {
    std::vector<uint8_t> ya(stride * 24), ca(24 * 12 * 2);
    rng.FillPlane(ya);
    rng.FillPlane(ca);
    std::vector<uint8_t> yb = ya, cb = ca;
    h264k::EdgeStrengths s;
    // Strong edges, edges left alone (a picture's left or top edge) and
    // mixed strengths.
    for (auto& e : s.edge) {
      const uint32_t kind = rng() % 5;
      for (uint8_t& v : e) v = kind == 0 ? 4 : (kind == 1 ? 0 : uint8_t(rng() % 4));
    }
    uint8_t tc0[5] = {0, uint8_t(rng() % 14), uint8_t(rng() % 18), uint8_t(rng() % 26), 0};
    tc0[4] = tc0[3];
    const int32_t alpha = int32_t(rng() % 256), beta = int32_t(rng() % 19);
    if (std::memcmp(s.edge[0], "\4\4\4\4", 4) == 0) {
      bool passed = false, failed = false;
      for (int r = 0; r < 16; ++r) {
        const uint8_t* q = ya.data() + (4 + r) * stride + 16;
        const int p2 = q[-3], p1 = q[-2], p0 = q[-1], q0 = q[0], q1 = q[1], q2 = q[2];
        const bool pass = std::abs(p0 - q0) < alpha && std::abs(p1 - p0) < beta &&
                          std::abs(q1 - q0) < beta;
        const bool small = std::abs(p0 - q0) < (alpha >> 2) + 2;
        const int kind = pass ? 1 + 2 * (small && std::abs(p2 - p0) < beta) +
                                    4 * (small && std::abs(q2 - q0) < beta)
                              : 0;
        kindSeen[kind] = true;
        (pass ? passed : failed) = true;
      }
      mixedEdges += passed && failed;
    }
    uint8_t* cpa[2] = {ca.data() + 4 * 24 + 4, ca.data() + 12 * 24 + 4};
    uint8_t* cpb[2] = {cb.data() + 4 * 24 + 4, cb.data() + 12 * 24 + 4};
    form(ya.data() + 4 * stride + 16, cpa, &s, stride, alpha, beta, tc0, alpha, beta, tc0);
    ref(yb.data() + 4 * stride + 16, cpb, &s, stride, alpha, beta, tc0, alpha, beta, tc0);
    ASSERT_EQ(ya, yb);
    ASSERT_EQ(ca, cb);
  }
  for (int kind : {0, 1, 3, 5, 7}) EXPECT_TRUE(kindSeen[kind]) << "strong luma line kind " << kind;
  EXPECT_GT(mixedEdges, 0);
}

void CallDeblockMb(DeblockMbFn* fn) {
  static std::vector<uint8_t> y(48 * 24, 60), c(24 * 12 * 2, 60);
  h264k::EdgeStrengths s;
  for (auto& e : s.edge) std::memset(e, 2, 4);
  const uint8_t tc0[5] = {0, 1, 2, 3, 3};
  uint8_t* cp[2] = {c.data() + 4 * 24 + 4, c.data() + 12 * 24 + 4};
  fn(y.data() + 4 * 48 + 16, cp, &s, 48, 40, 6, tc0, 40, 6, tc0);
}

}  // namespace nqmvr::routines
