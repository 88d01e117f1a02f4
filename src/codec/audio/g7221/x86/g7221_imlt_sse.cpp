// Packed inverse MLT: MMX with the SSE word shuffle, four 16-bit lanes at a
// time. Butterflies and the shift saturate or wrap in 16 bits, core and
// rotation products are summed in 32 bits without saturation; the
// overlap-add is the portable one.
#include <mmintrin.h>
#include <xmmintrin.h>

#include <cstring>

#include "codec/audio/g7221/g7221_basic_ops.h"
#include "codec/audio/g7221/g7221_imlt.h"
#include "codec/audio/g7221/g7221_tables.h"

namespace nqmvr {

using namespace g7221;

namespace {

constexpr int kButterflyStages = 5;
constexpr int kCorePadded = 12;               // a core column in three lanes of four
constexpr int kRotationSteps = kRotationEntries / 2;  // one step: an even and an odd entry
constexpr int kBufferLength = kFrameLength + 2;      // the last core set reads two past

inline __m64 load4(const int16_t* p) {
  __m64 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void store4(int16_t* p, __m64 v) { std::memcpy(p, &v, sizeof v); }
inline __m64 negate4(__m64 v) { return _mm_subs_pi16(_mm_setzero_si64(), v); }
inline __m64 reverse4(__m64 v) { return _mm_shuffle_pi16(v, _MM_SHUFFLE(0, 1, 2, 3)); }

// a0 b0 a1 b1 a2 b2 a3 b3 -> a0 a1 a2 a3 and b0 b1 b2 b3.
inline void deinterleave(const int16_t* p, __m64& a, __m64& b) {
  __m64 t0 = _mm_shuffle_pi16(load4(p), _MM_SHUFFLE(3, 1, 2, 0));
  __m64 t1 = _mm_shuffle_pi16(load4(p + 4), _MM_SHUFFLE(3, 1, 2, 0));
  a = _mm_unpacklo_pi32(t0, t1);
  b = _mm_unpackhi_pi32(t0, t1);
}

// Column k of the core matrix, zero-padded to twelve; and per rotation step
// the coefficients of its two product pairs: (cos, sin, cos, -sin) for the
// low outputs, (-sin, cos, -sin, -cos) for the high ones (as stored: cos
// and -sin).
struct PackedTables {
  int16_t core[kCoreSize][kCorePadded] = {};
  int16_t rotation[kRotationSteps][8] = {};
  PackedTables() {
    for (int k = 0; k < kCoreSize; k++)
      for (int i = 0; i < kCoreSize; i++) core[k][i] = kDctCore[i][k];
    for (int s = 0; s < kRotationSteps; s++) {
      const int16_t* t = kDctRotation + 4 * s;
      int16_t cosEven = t[0], msinEven = t[1], cosOdd = t[2], msinOdd = t[3];
      int16_t low[4] = {cosEven, negate(msinEven), cosOdd, msinOdd};
      int16_t high[4] = {msinEven, cosEven, msinOdd, negate(cosOdd)};
      std::memcpy(rotation[s], low, sizeof low);
      std::memcpy(rotation[s] + 4, high, sizeof high);
    }
  }
};
const PackedTables& Tables() {
  static const PackedTables tables;
  return tables;
}

void butterfly_stage(const int16_t* in, int16_t* out, int span, const int16_t* dither) {
  const int half = span / 2;
  for (int base = 0; base < kFrameLength; base += span, in += span) {
    int16_t* low = out + base;
    int16_t* high = out + base + span;
    int j = 0;
    for (; j + 4 <= half; j += 4) {
      __m64 a, b;
      deinterleave(in + 2 * j, a, b);
      __m64 lo, hi;
      if (dither) {
        __m64 d0, d1;
        deinterleave(dither + 2 * j, d0, d1);
        lo = _mm_srai_pi16(_mm_adds_pi16(_mm_adds_pi16(a, d0), b), 1);
        hi = _mm_srai_pi16(_mm_adds_pi16(_mm_adds_pi16(a, d1), negate4(b)), 1);
      } else {
        lo = _mm_adds_pi16(a, b);
        hi = _mm_adds_pi16(a, negate4(b));
      }
      store4(low + j, lo);
      store4(high - j - 4, reverse4(hi));
    }
    for (; j < half; j++) {  // set ends narrower than four lanes (sets of 20)
      int16_t a = in[2 * j], b = in[2 * j + 1];
      low[j] = add(a, b);
      high[-1 - j] = add(a, negate(b));
    }
  }
}

// Products doubled and summed without saturation, rounded by adding 0x8000
// and shifting right by 16, wrapping.
inline __m64 round_wrapping(__m64 sums) {
  return _mm_srai_pi32(_mm_add_pi32(sums, _mm_set1_pi32(0x8000)), 16);
}

void core_transforms(const int16_t* in, int16_t* out) {
  const PackedTables& t = Tables();
  for (int set = 0; set < kFrameLength; set += kCoreSize) {
    const int16_t* x = in + set;
    __m64 x0 = load4(x), x1 = load4(x + 4), x2 = load4(x + 8);
    for (int k = 0; k < kCoreSize; k++) {
      const int16_t* c = t.core[k];
      __m64 s = _mm_add_pi32(_mm_add_pi32(_mm_madd_pi16(x0, load4(c)), _mm_madd_pi16(x1, load4(c + 4))),
                             _mm_madd_pi16(x2, load4(c + 8)));
      s = _mm_slli_pi32(s, 1);
      s = _mm_add_pi32(s, _mm_unpackhi_pi32(s, s));
      out[set + k] = int16_t(_mm_cvtsi64_si32(round_wrapping(s)));
    }
  }
}

// Doubles the sums strictly between -0x40000000 and 0x3FFFFFFF.
inline __m64 double_in_range(__m64 s) {
  __m64 above = _mm_cmpgt_pi32(s, _mm_set1_pi32(-0x40000000));
  __m64 below = _mm_cmpgt_pi32(_mm_set1_pi32(0x3FFFFFFF), s);
  return _mm_add_pi32(s, _mm_and_si64(s, _mm_and_si64(above, below)));
}

void rotation_stage(const int16_t* in, int16_t* out, int span, const int16_t (*coefs)[8]) {
  for (int base = 0; base < kFrameLength; base += span) {
    const int16_t* inLow = in + base;
    const int16_t* inHigh = in + base + span / 2;
    int16_t* low = out + base;
    int16_t* high = out + base + span;
    for (int step = 0; step < span / 4; step++) {
      int32_t l, h;
      std::memcpy(&l, inLow + 2 * step, sizeof l);
      std::memcpy(&h, inHigh + 2 * step, sizeof h);
      // low even, high even, low odd, high odd
      __m64 v = _mm_unpacklo_pi16(_mm_cvtsi32_si64(l), _mm_cvtsi32_si64(h));
      __m64 sLow = _mm_slli_pi32(_mm_madd_pi16(v, load4(coefs[step])), 1);
      __m64 sHigh = _mm_slli_pi32(_mm_madd_pi16(v, load4(coefs[step] + 4)), 1);
      __m64 r = _mm_packs_pi32(round_wrapping(double_in_range(sLow)),
                               round_wrapping(double_in_range(sHigh)));
      int16_t o[4];  // low even, low odd, high even, high odd
      store4(o, r);
      low[2 * step] = o[0];
      low[2 * step + 1] = o[1];
      high[-1 - 2 * step] = o[2];
      high[-2 - 2 * step] = o[3];
    }
  }
}

}  // namespace

void G7221_dct4_sse(const int16_t* in, int16_t* out) {
  int16_t bufA[kBufferLength] = {};
  int16_t bufB[kBufferLength] = {};
  int16_t core[kFrameLength];

  const int16_t* src = in;
  int16_t* dst = bufA;
  for (int stage = 0; stage < kButterflyStages; stage++) {
    butterfly_stage(src, dst, kFrameLength >> stage, stage == 0 ? kDctDither : nullptr);
    src = dst;
    dst = (dst == bufA) ? bufB : bufA;
  }
  core_transforms(src, core);

  const int16_t(*coefs)[8] = Tables().rotation;
  const int16_t* rsrc = core;
  int16_t* rdst = bufA;
  for (int stage = kButterflyStages - 1; stage >= 0; stage--) {
    int span = kFrameLength >> stage;
    int16_t* target = stage == 0 ? out : rdst;
    rotation_stage(rsrc, target, span, coefs);
    coefs += span / 4;
    rsrc = target;
    rdst = (rdst == bufA) ? bufB : bufA;
  }

  for (int i = 0; i < kFrameLength; i += 4)
    store4(out + i, _mm_adds_pi16(load4(out + i), load4(kDctBias + i)));
  _mm_empty();
}

void G7221_mag_shift_sse(int16_t* samples, int16_t magShift) {
  if (magShift == 0) return;
  __m64 count = _mm_cvtsi32_si64(magShift > 0 ? magShift : -magShift);
  for (int i = 0; i < kFrameLength; i += 4) {
    __m64 v = load4(samples + i);
    store4(samples + i, magShift > 0 ? _mm_sra_pi16(v, count) : _mm_sll_pi16(v, count));
  }
  _mm_empty();
}

void G7221_imlt_sse(const int16_t* coefs, int16_t* oldSamples, int16_t* out, int16_t magShift) {
  int16_t fresh[kFrameLength];
  G7221_dct4_sse(coefs, fresh);
  G7221_mag_shift_sse(fresh, magShift);
  G7221_overlap_add(fresh, oldSamples, out);
}

}  // namespace nqmvr
