// Polyphase synthesis: the fast 32-point DCT of each step's subband samples,
// a 16-step ring per channel, and the windowed sum to 16-bit PCM.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "codec/audio/mpa/mpadec_context.h"
#include "codec/audio/mpa/mpadec_routines.h"
#include "common/bytes.h"
#include "common/routine_table.h"

namespace nqmvr {
namespace {

// The synthesis window D[0..256] in units of 2^-16; the rest follows from
// D[512 - i] = -D[i] (equal sign where i is a multiple of 64).
constexpr int32_t kWindowHalf[257] = {
    0, -1, -1, -1, -1, -1, -1, -2, -2, -2, -2, -3, -3, -4, -4, -5,
    -5, -6, -7, -7, -8, -9, -10, -11, -13, -14, -16, -17, -19, -21, -24, -26,
    -29, -31, -35, -38, -41, -45, -49, -53, -58, -63, -68, -73, -79, -85, -91, -97,
    -104, -111, -117, -125, -132, -139, -147, -154, -161, -169, -176, -183, -190, -196, -202, -208,
    213, 218, 222, 225, 227, 228, 228, 227, 224, 221, 215, 208, 200, 189, 177, 163,
    146, 127, 106, 83, 57, 29, -2, -36, -72, -111, -153, -197, -244, -294, -347, -401,
    -459, -519, -581, -645, -711, -779, -848, -919, -991, -1064, -1137, -1210, -1283, -1356, -1428, -1498,
    -1567, -1634, -1698, -1759, -1817, -1870, -1919, -1962, -2001, -2032, -2057, -2075, -2085, -2087, -2080, -2063,
    2037, 2000, 1952, 1893, 1822, 1739, 1644, 1535, 1414, 1280, 1131, 970, 794, 605, 402, 185,
    -45, -288, -545, -814, -1095, -1388, -1692, -2006, -2330, -2663, -3004, -3351, -3705, -4063, -4425, -4788,
    -5153, -5517, -5879, -6237, -6589, -6935, -7271, -7597, -7910, -8209, -8491, -8755, -8998, -9219, -9416, -9585,
    -9727, -9838, -9916, -9959, -9966, -9935, -9863, -9750, -9592, -9389, -9139, -8840, -8492, -8092, -7640, -7134,
    6574, 5959, 5288, 4561, 3776, 2935, 2037, 1082, 70, -998, -2122, -3300, -4533, -5818, -7154, -8540,
    -9975, -11455, -12980, -14548, -16155, -17799, -19478, -21189, -22929, -24694, -26482, -28289, -30112, -31947, -33791, -35640,
    -37489, -39336, -41176, -43006, -44821, -46617, -48390, -50137, -51853, -53534, -55178, -56778, -58333, -59838, -61289, -62684,
    -64019, -65290, -66494, -67629, -68692, -69679, -70590, -71420, -72169, -72835, -73415, -73908, -74313, -74630, -74856, -74992,
    75038,
};

float* cos_table(int n) {
  MpadecDctFactors& f = gMpadecDctFactors;
  switch (n) {
    case 64: return f.c64;
    case 32: return f.c32;
    case 16: return f.c16;
    case 8: return f.c8;
    default: return f.c4;
  }
}

// out[k] = sum over i of in[i] cos(pi (2i + 1) k / (2N)), by halving.
template <int N>
[[gnu::always_inline]] inline void dct(const float* in, float* out) {
  if constexpr (N == 1) {
    out[0] = in[0];
  } else {
    constexpr int H = N / 2;
    const float* c = cos_table(2 * N);
    float a[H], b[H], ea[H], eb[H];
    for (int i = 0; i < H; ++i) {
      a[i] = in[i] + in[N - 1 - i];
      b[i] = (in[i] - in[N - 1 - i]) * c[i];
    }
    dct<H>(a, ea);
    dct<H>(b, eb);
    for (int k = 0; k < H - 1; ++k) {
      out[2 * k] = ea[k];
      out[2 * k + 1] = eb[k] + eb[k + 1];
    }
    out[N - 2] = ea[H - 1];
    out[N - 1] = eb[H - 1];
  }
}

// Clipping first gives the same samples as clipping what lies beyond the
// range and rounding the rest half away from zero (at 0 adding or
// subtracting the half gives the same 0). Written as one loop body so that
// it compiles to packed instructions.
template <int N>
void round_samples(const float* in, int16_t* out) {
  for (int j = 0; j < N; ++j) {
    float c = std::max(std::min(in[j], 32767.0f), -32768.0f);
    out[j] = int16_t(int32_t(c + (c >= 0.0f ? 0.5f : -0.5f)));
  }
}

// One little-endian sample: on a little-endian host a single 16-bit store
// (the byte-wise form keeps the compiler from merging the stores).
inline void store_sample(uint8_t* p, int16_t v) {
  if constexpr (std::endian::native == std::endian::little)
    std::memcpy(p, &v, 2);
  else
    store_le16(p, uint16_t(v));
}

}  // namespace

MpadecSynthWindow gMpadecSynthWindow;
MpadecDctFactors gMpadecDctFactors;

void MPADEC_dct32_c(const float* in, float* out) { dct<32>(in, out); }

void MPADEC_dct32x4_c(const float* in, int32_t inStride, float (*out)[32]) {
  for (int k = 0; k < 4; ++k) dct<32>(in + k * inStride, out[k]);
}

// Four outputs of each of the four runs at a time, so that the sums stay in
// registers; each sum adds its eight products in ring order.
void MPADEC_windowSum_c(const float (*ring)[32], int32_t offset, float* sums) {
  const MpadecSynthWindow& g = gMpadecSynthWindow;
  float evenFwd[16], evenRev[16], oddRev[16], oddFwd[16];
  for (int b = 0; b < 16; b += 4) {
    float ef[4] = {}, er[4] = {}, orv[4] = {}, of[4] = {};
    for (int i = 0; i < 8; ++i) {
      const float* x0 = ring[(offset + 2 * i) & 15] + b;
      const float* x1 = ring[(offset + 2 * i + 1) & 15] + b;
      for (int t = 0; t < 4; ++t) {
        ef[t] += g.evenFwd[i][b + t] * x0[16 + t];
        er[t] += g.evenRev[i][b + t] * x0[16 + t];
        orv[t] += g.oddRev[i][b + t] * x1[1 + t];
        of[t] += g.oddFwd[i][b + t] * x1[t];
      }
    }
    for (int t = 0; t < 4; ++t) {
      evenFwd[b + t] = ef[t];
      evenRev[b + t] = er[t];
      oddRev[b + t] = orv[t];
      oddFwd[b + t] = of[t];
    }
  }
  MPADEC_join_runs(evenFwd, evenRev, oddRev, oddFwd, sums);
}

void MPADEC_stereoStep_c(const float (*ringLeft)[32], const float (*ringRight)[32], int32_t offset,
                         uint8_t* pcm) {
  float sums[2][32];
  MPADEC_windowSum_c(ringLeft, offset, sums[0]);
  MPADEC_windowSum_c(ringRight, offset, sums[1]);
  int16_t samples[2][32];
  round_samples<32>(sums[0], samples[0]);
  round_samples<32>(sums[1], samples[1]);
  for (int j = 0; j < 32; ++j) {
    store_sample(pcm + 4 * j, samples[0][j]);
    store_sample(pcm + 4 * j + 2, samples[1][j]);
  }
}

void MPADEC_fillRoutines(MpadecRoutines& routines, uint32_t features) {
  routines.MPADEC_imdct36 = MPADEC_imdct36_c;
  routines.MPADEC_imdct36x4 = MPADEC_imdct36x4_c;
  routines.MPADEC_imdct12x4 = MPADEC_imdct12x4_c;
  routines.MPADEC_dct32 = MPADEC_dct32_c;
  routines.MPADEC_dct32x4 = MPADEC_dct32x4_c;
  routines.MPADEC_windowSum = MPADEC_windowSum_c;
  routines.MPADEC_stereoStep = MPADEC_stereoStep_c;
  routines.MPADEC_roundSamples = MPADEC_roundSamples_c;
  // The SSE2 forms equal the portable ones only where the portable
  // arithmetic is SSE's too (not with the x87 unit's wider intermediates of
  // 32-bit builds).
#if defined(NQMVR_X86_FORMS) && defined(__SSE2_MATH__)
  if (features & CPU_FEATURE_SSE2) {
    routines.MPADEC_imdct36 = MPADEC_imdct36_sse2;
    routines.MPADEC_imdct36x4 = MPADEC_imdct36x4_sse2;
    routines.MPADEC_imdct12x4 = MPADEC_imdct12x4_sse2;
    routines.MPADEC_dct32 = MPADEC_dct32_sse2;
    routines.MPADEC_dct32x4 = MPADEC_dct32x4_sse2;
    routines.MPADEC_windowSum = MPADEC_windowSum_sse2;
    routines.MPADEC_stereoStep = MPADEC_stereoStep_sse2;
    routines.MPADEC_roundSamples = MPADEC_roundSamples_sse2;
  }
#else
  (void)features;
#endif
}

const MpadecRoutines& MPADEC_routinesFor(uint32_t features) {
  return RoutinesFor<MpadecRoutines, MPADEC_fillRoutines>(features);
}

void MPADEC_roundSamples_c(const float* sums, int16_t* samples) {
  round_samples<32>(sums, samples);
}

int16_t MPADEC_round_sample(float v) {
  int16_t s;
  round_samples<1>(&v, &s);
  return s;
}

void MPADEC_make_synth_tables() {
  const double pi = 3.14159265358979323846;
  for (int n = 64; n >= 4; n /= 2) {
    float* t = cos_table(n);
    for (int k = 0; k < n / 4; ++k) t[k] = float(1.0 / (2.0 * std::cos((2 * k + 1) * pi / n)));
  }
  int w = 0;
  for (int n = 64; n >= 4; n /= 2)
    for (int k = 0; k < n / 4; ++k, ++w)
      for (float& v : gMpadecDctFactors.wide[w]) v = cos_table(n)[k];
  double d[512];
  for (int i = 0; i <= 256; ++i) d[i] = kWindowHalf[i] / 65536.0;
  for (int i = 1; i < 256; ++i) d[512 - i] = (i % 64 == 0) ? d[i] : -d[i];
  for (int i = 0; i < 8; ++i) {
    for (int t = 0; t < 16; ++t) {
      const double* even = d + 64 * i;
      const double* odd = d + 64 * i + 32;
      MpadecSynthWindow& g = gMpadecSynthWindow;
      g.evenFwd[i][t] = float(even[t] * 32767.0);
      g.evenRev[i][t] = t == 0 ? 0.0f : float(-even[32 - t] * 32767.0);
      g.oddRev[i][t] = float(-odd[15 - t] * 32767.0);
      g.oddFwd[i][t] = float(-odd[16 + t] * 32767.0);
    }
  }
}

// Four steps at a time: their DCTs first (into a buffer of their own, as
// each step's window sum still reads the ring slots the later steps take),
// then step by step the ring slot, the window sum and the samples.
void MPADEC_synth_steps(MpadecContext* ctx, const float (*const bands[2])[32], int channels,
                        int steps, uint8_t* output, uint32_t* outputPos) {
  const MpadecRoutines& r = *ctx->routines;
  uint8_t* out = output + *outputPos;
  int32_t offset = ctx->synthOffset;
  for (int s = 0; s < steps; s += 4) {
    const int n = steps - s < 4 ? steps - s : 4;
    alignas(16) float dct[2][4][32];
    const float* rows[2][4] = {{dct[0][0], dct[0][1], dct[0][2], dct[0][3]},
                               {dct[1][0], dct[1][1], dct[1][2], dct[1][3]}};
    if (n == 2 && channels == 2) {
      // The last two steps of both channels as one group of four.
      alignas(16) float in[4][32];
      std::memcpy(in[0], bands[0][s], 2 * sizeof(in[0]));
      std::memcpy(in[2], bands[1][s], 2 * sizeof(in[0]));
      r.MPADEC_dct32x4(in[0], 32, dct[0]);
      rows[1][0] = dct[0][2];
      rows[1][1] = dct[0][3];
    } else {
      for (int ch = 0; ch < channels; ++ch) {
        if (n == 4) {
          r.MPADEC_dct32x4(bands[ch][s], 32, dct[ch]);
        } else {
          for (int k = 0; k < n; ++k) r.MPADEC_dct32(bands[ch][s + k], dct[ch][k]);
        }
      }
    }
    for (int k = 0; k < n; ++k) {
      offset = (offset - 1) & 15;
      for (int ch = 0; ch < channels; ++ch)
        std::memcpy(ctx->synthBuffers[ch][offset], rows[ch][k], sizeof(dct[ch][k]));
      if (channels == 2) {
        r.MPADEC_stereoStep(ctx->synthBuffers[0], ctx->synthBuffers[1], offset, out);
        out += 128;
      } else {
        float sums[32];
        r.MPADEC_windowSum(ctx->synthBuffers[0], offset, sums);
        int16_t samples[32];
        r.MPADEC_roundSamples(sums, samples);
        for (int j = 0; j < 32; ++j) store_sample(out + 2 * j, samples[j]);
        out += 64;
      }
    }
  }
  ctx->synthOffset = offset;
  *outputPos += uint32_t(steps * channels * 64);
}

}  // namespace nqmvr
