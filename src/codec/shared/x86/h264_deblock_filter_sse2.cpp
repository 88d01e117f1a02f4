// SSE2 form of the macroblock loop filter (modes 1 and 2): all sixteen lines
// of a luma edge at once (vertical edges through a transpose), both chroma
// planes of an edge together. The normal filters and the strong chroma
// filter work in byte lanes with exact rounded-average forms; the strong
// luma filter in 16-bit lanes, where every value fits. The result equals
// the portable form.
#include <emmintrin.h>

#include <cstring>

#include "codec/shared/h264_kernels.h"
#include "codec/shared/x86/h264_sse2_helpers.h"

namespace nqmvr::h264k {
namespace {

using namespace sse2;

// The eight samples across an edge, p3 p2 p1 p0 q0 q1 q2 q3, sixteen lines
// in the byte lanes.
struct Lines {
  __m128i s[8];
};

// Where the sixteen rows of a vertical edge lie: rows 0-7 at top + r *
// stride, rows 8-15 at bottom + (r - 8) * stride.
struct RowSet {
  uint8_t* top;
  uint8_t* bottom;
  intptr_t stride;
  uint8_t* Row(int r) const { return (r < 8 ? top + r * stride : bottom + (r - 8) * stride); }
};

// 16 rows of 8 bytes to eight vectors of 16 lanes (vector c holds column c
// of every row), and back.
Lines Transpose16x8(const RowSet& rows) {
  __m128i a[8], b[8], c[8];
  #pragma GCC unroll 8
  for (int i = 0; i < 8; ++i)
    a[i] = _mm_unpacklo_epi8(Load8(rows.Row(2 * i)), Load8(rows.Row(2 * i + 1)));
  #pragma GCC unroll 8
  for (int i = 0; i < 4; ++i) {
    b[2 * i] = _mm_unpacklo_epi16(a[2 * i], a[2 * i + 1]);
    b[2 * i + 1] = _mm_unpackhi_epi16(a[2 * i], a[2 * i + 1]);
  }
  // c[0..3]: rows 0-7, columns (0,1) (2,3) (4,5) (6,7); c[4..7]: rows 8-15.
  #pragma GCC unroll 8
  for (int h = 0; h < 2; ++h) {
    c[4 * h + 0] = _mm_unpacklo_epi32(b[4 * h + 0], b[4 * h + 2]);
    c[4 * h + 1] = _mm_unpackhi_epi32(b[4 * h + 0], b[4 * h + 2]);
    c[4 * h + 2] = _mm_unpacklo_epi32(b[4 * h + 1], b[4 * h + 3]);
    c[4 * h + 3] = _mm_unpackhi_epi32(b[4 * h + 1], b[4 * h + 3]);
  }
  Lines l;
  #pragma GCC unroll 8
  for (int i = 0; i < 4; ++i) {
    l.s[2 * i] = _mm_unpacklo_epi64(c[i], c[4 + i]);
    l.s[2 * i + 1] = _mm_unpackhi_epi64(c[i], c[4 + i]);
  }
  return l;
}

void Untranspose16x8(const Lines& l, const RowSet& rows) {
  __m128i d[8], e[8];
  #pragma GCC unroll 8
  for (int i = 0; i < 4; ++i) {
    d[2 * i] = _mm_unpacklo_epi8(l.s[2 * i], l.s[2 * i + 1]);      // rows 0-7
    d[2 * i + 1] = _mm_unpackhi_epi8(l.s[2 * i], l.s[2 * i + 1]);  // rows 8-15
  }
  #pragma GCC unroll 8
  for (int h = 0; h < 2; ++h) {
    // Columns 0-3 and 4-7 of rows 0-3 and 4-7 (h = 0) or 8-11 and 12-15.
    const __m128i lo03 = _mm_unpacklo_epi16(d[h], d[2 + h]);
    const __m128i hi03 = _mm_unpackhi_epi16(d[h], d[2 + h]);
    const __m128i lo47 = _mm_unpacklo_epi16(d[4 + h], d[6 + h]);
    const __m128i hi47 = _mm_unpackhi_epi16(d[4 + h], d[6 + h]);
    e[4 * h + 0] = _mm_unpacklo_epi32(lo03, lo47);  // rows 0, 1
    e[4 * h + 1] = _mm_unpackhi_epi32(lo03, lo47);  // rows 2, 3
    e[4 * h + 2] = _mm_unpacklo_epi32(hi03, hi47);  // rows 4, 5
    e[4 * h + 3] = _mm_unpackhi_epi32(hi03, hi47);  // rows 6, 7
  }
  #pragma GCC unroll 8
  for (int i = 0; i < 8; ++i) {
    Store8(rows.Row(2 * i), e[i]);
    Store8(rows.Row(2 * i + 1), _mm_srli_si128(e[i], 8));
  }
}

// The strong luma filter's values for one side of an edge in 16-bit lanes
// (x0..x3 that side's samples, y0, y1 the other side's, all unfiltered):
// s0..s2 the full smoothing of x0..x2, w0 the weak form of x0.
struct StrongValues {
  __m128i s0, s1, s2, w0;
};
inline StrongValues StrongSide(__m128i x0, __m128i x1, __m128i x2, __m128i x3, __m128i y0,
                               __m128i y1) {
  const __m128i two = _mm_set1_epi16(2), four = _mm_set1_epi16(4);
  const __m128i xy = _mm_add_epi16(x0, y0);
  StrongValues v;
  v.s0 = _mm_srai_epi16(_mm_add_epi16(_mm_add_epi16(x2, _mm_slli_epi16(_mm_add_epi16(x1, xy), 1)),
                                      _mm_add_epi16(y1, four)),
                        3);
  v.s1 = _mm_srai_epi16(_mm_add_epi16(_mm_add_epi16(x2, x1), _mm_add_epi16(xy, two)), 2);
  v.s2 = _mm_srai_epi16(
      _mm_add_epi16(_mm_add_epi16(_mm_slli_epi16(x3, 1), _mm_add_epi16(_mm_slli_epi16(x2, 1), x2)),
                    _mm_add_epi16(_mm_add_epi16(x1, xy), four)),
      3);
  v.w0 = _mm_srai_epi16(
      _mm_add_epi16(_mm_add_epi16(_mm_slli_epi16(x1, 1), x0), _mm_add_epi16(y1, two)), 2);
  return v;
}

inline __m128i SelectBytes(__m128i mask, __m128i yes, __m128i no) {
  return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

// The strong luma filter on sixteen lines in byte lanes: the values in
// 16-bit lanes (every sum fits), packed back to bytes (each lies in 0..255)
// and chosen per line in byte lanes. `pass` marks the lines that pass the
// edge test, fullP and fullQ those of them that take the full smoothing on
// each side, as 0xFF.
inline void StrongLuma(Lines& l, __m128i pass, __m128i fullP, __m128i fullQ) {
  const __m128i zero = _mm_setzero_si128();
  StrongValues p[2], q[2];
  #pragma GCC unroll 2
  for (int half = 0; half < 2; ++half) {
    auto widen = [&](__m128i x) {
      return half ? _mm_unpackhi_epi8(x, zero) : _mm_unpacklo_epi8(x, zero);
    };
    const __m128i p3 = widen(l.s[0]), p2 = widen(l.s[1]), p1 = widen(l.s[2]), p0 = widen(l.s[3]);
    const __m128i q0 = widen(l.s[4]), q1 = widen(l.s[5]), q2 = widen(l.s[6]), q3 = widen(l.s[7]);
    p[half] = StrongSide(p0, p1, p2, p3, q0, q1);
    q[half] = StrongSide(q0, q1, q2, q3, p0, p1);
  }
  auto pack = [](const StrongValues* v, __m128i StrongValues::*m) {
    return _mm_packus_epi16(v[0].*m, v[1].*m);
  };
  const __m128i p0 = SelectBytes(fullP, pack(p, &StrongValues::s0), pack(p, &StrongValues::w0));
  const __m128i q0 = SelectBytes(fullQ, pack(q, &StrongValues::s0), pack(q, &StrongValues::w0));
  l.s[1] = SelectBytes(fullP, pack(p, &StrongValues::s2), l.s[1]);
  l.s[2] = SelectBytes(fullP, pack(p, &StrongValues::s1), l.s[2]);
  l.s[3] = SelectBytes(pass, p0, l.s[3]);
  l.s[4] = SelectBytes(pass, q0, l.s[4]);
  l.s[5] = SelectBytes(fullQ, pack(q, &StrongValues::s1), l.s[5]);
  l.s[6] = SelectBytes(fullQ, pack(q, &StrongValues::s2), l.s[6]);
}

// The normal filter (strengths below 4) on sixteen lines in byte lanes,
// exact in 8-bit arithmetic. `pass` marks the lines that pass the edge
// test, ap and aq the side tests (|p2 - p0| < beta, |q2 - q0| < beta) of
// those lines, as 0xFF.
//
// delta = floor((4 (q0 - p0) + (p1 - q1) + 4) / 8) is formed as
// floor(e / 2) + floor((h + (e & 1)) / 2) with e = q0 - p0 and h =
// floor((p1 - q1) / 4) + 1, each half from rounded byte averages in the
// offset-128 form (x + 128); their sum saturates only where |delta| > 127,
// beyond any tc. p1' = p1 + clip3(-tc0, tc0, (p2 + avg - 2 p1) >> 1) is
// clip3(p1 - tc0, p1 + tc0, floor((p2 + avg) / 2)) with avg the rounded
// average of p0 and q0, whose bounds may saturate at 0 and 255 as the value
// lies within them.
inline void NormalFilter(Lines& l, __m128i tc0, __m128i pass, __m128i ap, __m128i aq,
                         bool luma) {
  const __m128i p2 = l.s[1], p1 = l.s[2], p0 = l.s[3], q0 = l.s[4], q1 = l.s[5], q2 = l.s[6];
  const __m128i ones = _mm_set1_epi8(-1), one = _mm_set1_epi8(1), sign = _mm_set1_epi8(char(0x80));
  // tc = tc0 + ap + aq (luma) or tc0 + 1 (chroma), zero where the test fails.
  tc0 = _mm_and_si128(tc0, pass);
  const __m128i tc = luma ? _mm_sub_epi8(_mm_sub_epi8(tc0, ap), aq)
                          : _mm_sub_epi8(tc0, pass);
  const __m128i g = _mm_avg_epu8(p1, _mm_xor_si128(q1, ones));        // floor((p1 - q1) / 2) + 128
  const __m128i h = _mm_avg_epu8(g, _mm_set1_epi8(char(129)));          // h + 128
  const __m128i odd = _mm_and_si128(_mm_xor_si128(q0, p0), one);        // e & 1
  const __m128i k = _mm_avg_epu8(_mm_add_epi8(h, odd), _mm_set1_epi8(127));  // + 128
  const __m128i e2 = _mm_avg_epu8(q0, _mm_xor_si128(p0, ones));        // floor(e / 2) + 128
  __m128i d = _mm_xor_si128(_mm_adds_epi8(_mm_xor_si128(e2, sign), _mm_xor_si128(k, sign)), sign);
  d = _mm_min_epu8(_mm_max_epu8(d, _mm_subs_epu8(sign, tc)), _mm_adds_epu8(sign, tc));
  const __m128i up = _mm_subs_epu8(d, sign), down = _mm_subs_epu8(sign, d);  // delta's parts
  if (luma) {
    const __m128i avg = _mm_avg_epu8(p0, q0);
    auto side = [&](__m128i x2, __m128i x1, __m128i mask) {
      const __m128i t = _mm_and_si128(tc0, mask);
      const __m128i v = _mm_sub_epi8(_mm_avg_epu8(x2, avg),
                                     _mm_and_si128(_mm_xor_si128(x2, avg), one));
      return _mm_min_epu8(_mm_max_epu8(v, _mm_subs_epu8(x1, t)), _mm_adds_epu8(x1, t));
    };
    l.s[2] = side(p2, p1, ap);
    l.s[5] = side(q2, q1, aq);
  }
  l.s[3] = _mm_subs_epu8(_mm_adds_epu8(p0, up), down);
  l.s[4] = _mm_subs_epu8(_mm_adds_epu8(q0, down), up);
}

// The thresholds of one plane kind, with the byte limits of the edge test
// (t - 1 in every byte, |d| < t as |d| - (t - 1) saturating to zero), set
// once per macroblock.
struct Thresholds {
  int32_t alpha, beta;
  __m128i alphaLimit, betaLimit;
  __m128i smallLimit;  // the strong luma filter's |p0 - q0| < (alpha >> 2) + 2
  __m128i tc0[4];  // tc0 of strengths 1..4 in every byte
};
inline __m128i ByteLimit(int32_t t) { return _mm_set1_epi8(char(uint8_t(t > 256 ? 255 : t - 1))); }
inline Thresholds MakeThresholds(int32_t alpha, int32_t beta, const uint8_t* tc0Row) {
  Thresholds t;  // member by member: a braced form clears the whole struct first
  t.alpha = alpha;
  t.beta = beta;
  t.alphaLimit = ByteLimit(alpha);
  t.betaLimit = ByteLimit(beta);
  t.smallLimit = ByteLimit(alpha > 0 ? (alpha >> 2) + 2 : 1);
  for (int b = 1; b <= 4; ++b) t.tc0[b - 1] = _mm_set1_epi8(char(tc0Row[b]));
  return t;
}

// An edge's four per-segment bytes spread over its sixteen lines: a luma
// edge's line i takes byte i / 4; chroma lines i (first plane) and 8 + i
// (second plane) take byte i / 2.
inline __m128i SpreadOverLines(uint32_t word, bool luma) {
  const __m128i w = _mm_cvtsi32_si128(int32_t(word));
  const __m128i twice = _mm_unpacklo_epi8(w, w);
  return luma ? _mm_unpacklo_epi16(twice, twice) : _mm_unpacklo_epi64(twice, twice);
}

// Filters sixteen lines held in byte lanes; byte k of `strengths` is the
// strength (0..4) of segment k, spread over the lines as SpreadOverLines
// does. Returns how far from the edge the samples may have changed: 0 when
// no line passes the edge test (l is left as it was), 1 for p0 and q0, 2
// for p1..q1, 3 for p2..q2.
int FilterLines(Lines& l, uint32_t strengths, const Thresholds& t, bool luma) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i bs16 = SpreadOverLines(strengths, luma);
  // The edge test on the bytes first: |p0 - q0| < alpha, |p1 - p0| < beta,
  // |q1 - q0| < beta and a non-zero strength, as |d| - (t - 1) saturating
  // to zero.
  if (t.alpha <= 0 || t.beta <= 0) return 0;
  auto within = [&](__m128i a, __m128i b, __m128i limit) {
    const __m128i d = _mm_or_si128(_mm_subs_epu8(a, b), _mm_subs_epu8(b, a));
    return _mm_cmpeq_epi8(_mm_subs_epu8(d, limit), zero);
  };
  __m128i pass =
      _mm_and_si128(within(l.s[3], l.s[4], t.alphaLimit), within(l.s[2], l.s[3], t.betaLimit));
  pass = _mm_and_si128(pass, within(l.s[5], l.s[4], t.betaLimit));
  pass = _mm_andnot_si128(_mm_cmpeq_epi8(bs16, zero), pass);
  const int passing = _mm_movemask_epi8(pass);
  if (passing == 0) return 0;
  // tc0 of each segment's strength (0 above 4), spread like the strengths.
  // (Lines of strength 0 take 0; they are outside `pass`.)
  __m128i tc0 = zero;
#pragma GCC unroll 4
  for (int b = 0; b < 4; ++b)
    tc0 = _mm_or_si128(tc0, _mm_and_si128(_mm_cmpeq_epi8(bs16, _mm_set1_epi8(char(b + 1))), t.tc0[b]));
  const bool strong = strengths == 0x04040404u;
  if (strong && !luma) {
    // p0' = (2 p1 + p0 + q1 + 2) >> 2 is the rounded average of p1 and
    // floor((p0 + q1) / 2): exact in byte lanes.
    const __m128i one = _mm_set1_epi8(1);
    auto floorAvg = [&](__m128i a, __m128i b) {
      return _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), one));
    };
    const __m128i p1 = l.s[2], p0 = l.s[3], q0 = l.s[4], q1 = l.s[5];
    const __m128i p0n = _mm_avg_epu8(p1, floorAvg(p0, q1));
    const __m128i q0n = _mm_avg_epu8(q1, floorAvg(q0, p1));
    l.s[3] = _mm_or_si128(_mm_and_si128(pass, p0n), _mm_andnot_si128(pass, p0));
    l.s[4] = _mm_or_si128(_mm_and_si128(pass, q0n), _mm_andnot_si128(pass, q0));
    return 1;
  }
  if (!strong) {
    const __m128i ap = within(l.s[1], l.s[3], t.betaLimit);
    const __m128i aq = within(l.s[6], l.s[4], t.betaLimit);
    NormalFilter(l, tc0, pass, _mm_and_si128(ap, pass), _mm_and_si128(aq, pass), luma);
    return luma ? 2 : 1;
  }
  // Strong luma: full smoothing of a side where |p2 - p0| (|q2 - q0|) < beta
  // and |p0 - q0| < (alpha >> 2) + 2, else p0 (q0) alone.
  const __m128i small = within(l.s[3], l.s[4], t.smallLimit);
  const __m128i full = _mm_and_si128(pass, small);
  StrongLuma(l, pass, _mm_and_si128(full, within(l.s[1], l.s[3], t.betaLimit)),
             _mm_and_si128(full, within(l.s[6], l.s[4], t.betaLimit)));
  return 3;
}

// An edge's four strengths as one word (this file's own copy: inline code
// shared with the portable files would be built for SSE2 here).
inline uint32_t Word(const uint8_t* w) {
  uint32_t v;
  std::memcpy(&v, w, 4);
  return v;
}
inline int32_t Load32(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void Store32(uint8_t* p, int32_t v) { std::memcpy(p, &v, 4); }

// A horizontal luma edge across 16 columns.
void LumaHorizontalEdge(uint8_t* q0, intptr_t across, const uint8_t* word, const Thresholds& t) {
  Lines l;
  for (int k = 0; k < 8; ++k) l.s[k] = Load16(q0 + (k - 4) * across);
  // Constant row indices throughout, so that l stays in registers.
  const int reach = FilterLines(l, Word(word), t, true);
  if (reach == 0) return;
  if (reach == 3) {
    Store16(q0 - 3 * across, l.s[1]);
    Store16(q0 + 2 * across, l.s[6]);
  }
  Store16(q0 - 2 * across, l.s[2]);
  Store16(q0 - across, l.s[3]);
  Store16(q0, l.s[4]);
  Store16(q0 + across, l.s[5]);
}

// The sixteen columns of sixteen rows (x[r] row r) as sixteen vectors of
// the rows (out[c] column c); the same call turns them back.
void Transpose16x16(const __m128i* x, __m128i* out) {
  __m128i a[16], b[16], c[16];
  #pragma GCC unroll 8
  for (int i = 0; i < 8; ++i) {  // rows 2i, 2i + 1: columns 0-7, 8-15
    a[i] = _mm_unpacklo_epi8(x[2 * i], x[2 * i + 1]);
    a[8 + i] = _mm_unpackhi_epi8(x[2 * i], x[2 * i + 1]);
  }
  #pragma GCC unroll 8
  for (int g = 0; g < 4; ++g) {  // rows 4g..4g + 3: columns 0-3, 4-7, 8-11, 12-15
    b[4 * g + 0] = _mm_unpacklo_epi16(a[2 * g], a[2 * g + 1]);
    b[4 * g + 1] = _mm_unpackhi_epi16(a[2 * g], a[2 * g + 1]);
    b[4 * g + 2] = _mm_unpacklo_epi16(a[8 + 2 * g], a[8 + 2 * g + 1]);
    b[4 * g + 3] = _mm_unpackhi_epi16(a[8 + 2 * g], a[8 + 2 * g + 1]);
  }
  #pragma GCC unroll 8
  for (int h = 0; h < 2; ++h)  // rows 8h..8h + 7: column pairs
    #pragma GCC unroll 8
    for (int q = 0; q < 4; ++q) {
      c[8 * h + 2 * q] = _mm_unpacklo_epi32(b[8 * h + q], b[8 * h + 4 + q]);
      c[8 * h + 2 * q + 1] = _mm_unpackhi_epi32(b[8 * h + q], b[8 * h + 4 + q]);
    }
  #pragma GCC unroll 8
  for (int m = 0; m < 8; ++m) {
    out[2 * m] = _mm_unpacklo_epi64(c[m], c[8 + m]);
    out[2 * m + 1] = _mm_unpackhi_epi64(c[m], c[8 + m]);
  }
}

// The four columns in front of a macroblock (x = -4..-1) of sixteen rows,
// as four vectors of the rows, and back (only columns -3..-1 change).
void LoadLeft4(const uint8_t* row0, intptr_t stride, __m128i* col) {
  __m128i b[4];
  #pragma GCC unroll 8
  for (int g = 0; g < 4; ++g) {
    __m128i a[2];
    #pragma GCC unroll 8
    for (int i = 0; i < 2; ++i) {
      const uint8_t* r = row0 + (4 * g + 2 * i) * stride - 4;
      a[i] = _mm_unpacklo_epi8(_mm_cvtsi32_si128(Load32(r)), _mm_cvtsi32_si128(Load32(r + stride)));
    }
    b[g] = _mm_unpacklo_epi16(a[0], a[1]);  // column c at 4c: rows 4g..4g + 3
  }
  const __m128i c0 = _mm_unpacklo_epi32(b[0], b[1]), c1 = _mm_unpackhi_epi32(b[0], b[1]);
  const __m128i c2 = _mm_unpacklo_epi32(b[2], b[3]), c3 = _mm_unpackhi_epi32(b[2], b[3]);
  col[0] = _mm_unpacklo_epi64(c0, c2);
  col[1] = _mm_unpackhi_epi64(c0, c2);
  col[2] = _mm_unpacklo_epi64(c1, c3);
  col[3] = _mm_unpackhi_epi64(c1, c3);
}
void StoreLeft4(uint8_t* row0, intptr_t stride, const __m128i* col) {
  const __m128i d[2] = {_mm_unpacklo_epi8(col[0], col[1]), _mm_unpackhi_epi8(col[0], col[1])};
  const __m128i e[2] = {_mm_unpacklo_epi8(col[2], col[3]), _mm_unpackhi_epi8(col[2], col[3])};
  #pragma GCC unroll 8
  for (int h = 0; h < 2; ++h) {
    const __m128i f[2] = {_mm_unpacklo_epi16(d[h], e[h]), _mm_unpackhi_epi16(d[h], e[h])};
    #pragma GCC unroll 8
    for (int g = 0; g < 2; ++g) {
      __m128i v = f[g];
      #pragma GCC unroll 8
      for (int j = 0; j < 4; ++j, v = _mm_srli_si128(v, 4))
        Store32(row0 + (8 * h + 4 * g + j) * stride - 4, _mm_cvtsi128_si32(v));
    }
  }
}

// The four vertical luma edges of a macroblock through one transpose of its
// rows (and of the four columns in front when edge 0 is filtered): columns
// -4..15 as twenty vectors of sixteen lanes, each edge filtered in turn on
// the columns around it, then back. A macroblock with one edge to filter
// transposes only the eight columns around it.
void LumaVerticalEdges(uint8_t* luma, intptr_t stride, const EdgeStrengths* s,
                       const Thresholds& t) {
  int edges = 0, last = 0;
  for (int e = 0; e < 4; ++e)
    if (Word(s->edge[e]) != 0) {
      ++edges;
      last = e;
    }
  if (edges == 0) return;
  if (edges == 1) {  // one edge alone: the eight columns around it suffice
    const RowSet rows{luma + 4 * last - 4, luma + 8 * stride + 4 * last - 4, stride};
    Lines l = Transpose16x8(rows);
    if (FilterLines(l, Word(s->edge[last]), t, true)) Untranspose16x8(l, rows);
    return;
  }
  __m128i col[20];  // column x at col[x + 4]
  __m128i rows[16];
  for (int r = 0; r < 16; ++r) rows[r] = Load16(luma + r * stride);
  Transpose16x16(rows, col + 4);
  const bool left = Word(s->edge[0]) != 0;
  if (left) LoadLeft4(luma, stride, col);
  bool changed = false, leftChanged = false;
  for (int e = 0; e < 4; ++e) {
    const uint8_t* word = s->edge[e];
    if (Word(word) == 0) continue;
    Lines l;
    for (int k = 0; k < 8; ++k) l.s[k] = col[4 * e + k];
    if (!FilterLines(l, Word(word), t, true)) continue;
    for (int k = 1; k < 7; ++k) col[4 * e + k] = l.s[k];
    changed = true;
    if (e == 0) leftChanged = true;
  }
  if (!changed) return;
  Transpose16x16(col + 4, rows);
  for (int r = 0; r < 16; ++r) Store16(luma + r * stride, rows[r]);
  if (leftChanged) StoreLeft4(luma, stride, col);
}

// Chroma edge of both planes: lanes 0-7 the first plane's eight lines, 8-15
// the second's; each strength covers two lines.
void ChromaEdge(uint8_t* const* q0, intptr_t across, intptr_t along, const uint8_t* word,
                const Thresholds& t) {
  if (across == 1) {
    const RowSet rows{q0[0] - 4, q0[1] - 4, along};
    Lines l = Transpose16x8(rows);
    if (FilterLines(l, Word(word), t, false)) Untranspose16x8(l, rows);
  } else {
    // Rows p1..q1 only: the chroma filter reads no further (p2 and q2 stand
    // in copies of p1 and q1).
    Lines l;
    for (int k = 2; k < 6; ++k)
      l.s[k] = _mm_unpacklo_epi64(Load8(q0[0] + (k - 4) * across), Load8(q0[1] + (k - 4) * across));
    l.s[0] = l.s[1] = l.s[2];
    l.s[6] = l.s[7] = l.s[5];
    if (!FilterLines(l, Word(word), t, false)) return;  // p0 and q0 only
    Store8(q0[0] - across, l.s[3]);
    Store8(q0[1] - across, _mm_srli_si128(l.s[3], 8));
    Store8(q0[0], l.s[4]);
    Store8(q0[1], _mm_srli_si128(l.s[4], 8));
  }
}

// The two vertical chroma edges (x = 0 and 4) of both planes through one
// transpose of columns -2..5: the chroma filter reads only p1..q1 and
// writes only p0 and q0, so neither edge reads what the other writes. A
// macroblock with one of them to filter takes that edge alone (edge 0 may
// be off at the picture's left side, where no column -2 need exist).
void ChromaVerticalEdges(uint8_t* const* chroma, intptr_t stride, const EdgeStrengths* s,
                         const Thresholds& t) {
  const uint8_t* words[2] = {s->edge[0], s->edge[2]};
  if (Word(words[0]) == 0 || Word(words[1]) == 0) {
    for (int e = 0; e < 2; ++e) {
      if (Word(words[e]) == 0) continue;
      uint8_t* const q0[2] = {chroma[0] + 4 * e, chroma[1] + 4 * e};
      ChromaEdge(q0, 1, stride, words[e], t);
    }
    return;
  }
  const RowSet rows{chroma[0] - 2, chroma[1] - 2, stride};
  Lines cols = Transpose16x8(rows);  // columns -2..5
  bool changed = false;
  for (int e = 0; e < 2; ++e) {
    // p2 and q2 (and p3, q3) are not read by the chroma filter.
    const __m128i* c = cols.s + 4 * e;
    Lines l{{c[0], c[0], c[0], c[1], c[2], c[3], c[3], c[3]}};
    if (!FilterLines(l, Word(words[e]), t, false)) continue;
    cols.s[4 * e + 1] = l.s[3];
    cols.s[4 * e + 2] = l.s[4];
    changed = true;
  }
  if (changed) Untranspose16x8(cols, rows);
}

}  // namespace

NQMVR_SSE2_ENTRY void deblock_mb_sse2(uint8_t* luma, uint8_t* const* chroma,
                                       const EdgeStrengths* s, int32_t lumaStride, int32_t alpha,
                                       int32_t beta, const uint8_t* tc0, int32_t chromaAlpha,
                                       int32_t chromaBeta, const uint8_t* chromaTc0) {
  const intptr_t ls = lumaStride, cs = lumaStride / 2;
  const Thresholds lt = MakeThresholds(alpha, beta, tc0);
  const Thresholds ct = MakeThresholds(chromaAlpha, chromaBeta, chromaTc0);
  LumaVerticalEdges(luma, ls, s, lt);
  for (int e = 0; e < 4; ++e)
    if (Word(s->edge[4 + e]) != 0)
      LumaHorizontalEdge(luma + 4 * e * ls, ls, s->edge[4 + e], lt);
  // Chroma: vertical edges at x = 0 and 4, then horizontal at y = 0 and 4
  // (strength words of luma edges 0, 2, 4 and 6).
  auto chromaEdge = [&](int word, intptr_t offset, intptr_t across, intptr_t along) {
    if (Word(s->edge[word]) == 0) return;
    uint8_t* const q0[2] = {chroma[0] + offset, chroma[1] + offset};
    ChromaEdge(q0, across, along, s->edge[word], ct);
  };
  ChromaVerticalEdges(chroma, cs, s, ct);
  chromaEdge(4, 0, cs, 1);
  chromaEdge(6, 4 * cs, cs, 1);
}

}  // namespace nqmvr::h264k
