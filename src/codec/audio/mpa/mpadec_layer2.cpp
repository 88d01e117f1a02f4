// Layer II: allocation, scale factors and requantisation of one frame, then
// the synthesis of its 36 sample steps.
#include <bit>
#include <cmath>

#include "codec/audio/mpa/mpadec_context.h"

namespace nqmvr {
namespace {

// Quantisation levels per allocation code, one row per kind of subband; 0
// means no allocation. 3, 5 and 9 levels are grouped three to a code word.
constexpr uint16_t kRowA[16] = {0, 3, 7, 15, 31, 63, 127, 255, 511, 1023, 2047, 4095, 8191, 16383, 32767, 65535};
constexpr uint16_t kRowB[16] = {0, 3, 5, 7, 9, 15, 31, 63, 127, 255, 511, 1023, 2047, 4095, 8191, 65535};
constexpr uint16_t kRowC[8] = {0, 3, 5, 7, 9, 15, 31, 65535};
constexpr uint16_t kRowD[4] = {0, 3, 5, 65535};
constexpr uint16_t kRowE[16] = {0, 3, 5, 9, 15, 31, 63, 127, 255, 511, 1023, 2047, 4095, 8191, 16383, 32767};
constexpr uint16_t kRowF[8] = {0, 3, 5, 9, 15, 31, 63, 127};
constexpr uint16_t kRowG[16] = {0, 3, 5, 7, 9, 15, 31, 63, 127, 255, 511, 1023, 2047, 4095, 8191, 16383};
constexpr uint16_t kRowH[4] = {0, 3, 5, 9};

struct AllocRun {
  int16_t subbands;  // how many consecutive subbands use the row
  int16_t bits;      // allocation code length
  const uint16_t* levels;
};

struct AllocTable {
  int16_t sbLimit;
  AllocRun runs[4];
};

// The four MPEG-1 tables (chosen by sample rate and bit rate per channel)
// and the one of the low sampling frequencies.
constexpr AllocTable kTables[5] = {
    {27, {{3, 4, kRowA}, {8, 4, kRowB}, {12, 3, kRowC}, {4, 2, kRowD}}},
    {30, {{3, 4, kRowA}, {8, 4, kRowB}, {12, 3, kRowC}, {7, 2, kRowD}}},
    {8, {{2, 4, kRowE}, {6, 3, kRowF}, {0, 0, nullptr}, {0, 0, nullptr}}},
    {12, {{2, 4, kRowE}, {10, 3, kRowF}, {0, 0, nullptr}, {0, 0, nullptr}}},
    {30, {{4, 4, kRowG}, {7, 3, kRowF}, {19, 2, kRowH}, {0, 0, nullptr}}},
};

// Scale factor i: 2^((3 - i) / 3), 0 for i = 63.
float gScale[64];
// Three grouped samples per code word, as fractions of full scale.
float gGroup3[32][3], gGroup5[128][3], gGroup9[1024][3];

struct SubbandLayout {
  int16_t bits;
  const uint16_t* levels;
};

int select_table(const MpadecFrameHeader& h) {
  if (h.lsf) return 4;
  int32_t kbps = MPADEC_bitrate_kbps(h);
  if (kbps == 0) return 0;
  int32_t perChannel = kbps / h.channels;
  int32_t sf = h.samplingFrequency;  // 0 44.1, 1 48, 2 32 kHz
  if (perChannel <= 48) return sf == 2 ? 3 : 2;
  if (sf == 1 || perChannel <= 80) return 0;
  return 1;
}

void layout_of(const AllocTable& t, SubbandLayout* out) {
  int sb = 0;
  for (const AllocRun& run : t.runs)
    for (int i = 0; i < run.subbands; ++i) out[sb++] = {run.bits, run.levels};
}

void fill_group(float (*table)[3], int levels, int codes) {
  for (int c = 0; c < codes; ++c) {
    int v = c;
    for (int k = 0; k < 3; ++k) {
      int d = v % levels;
      v /= levels;
      if (k == 2 && v > 0) d = levels - 1;  // code words past the last group
      table[c][k] = float(2 * d - (levels - 1)) / float(levels);
    }
  }
}

int group_bits(int levels) { return levels == 3 ? 5 : levels == 5 ? 7 : 10; }

// The smallest k with 2^k - 1 >= levels.
int ungrouped_bits(int levels) { return int(std::bit_width(uint32_t(levels))); }

// Where float arithmetic runs wider (the x87 unit of 32-bit builds), the
// ungrouped step keeps that width and each sample is rounded to float by a
// store before its scale factor multiplies it, as the samples have always
// been computed there.
#if defined(__FLT_EVAL_METHOD__) && __FLT_EVAL_METHOD__ != 0
using StepValue = long double;
inline float as_float(long double v) {
  volatile float stored = float(v);
  return stored;
}
#else
using StepValue = float;
inline float as_float(float v) { return v; }
#endif

// How the triples of one subband (of one channel, or of both beyond the
// joint bound) are read: grouped codes look up a table of three samples,
// ungrouped ones take three codes of k bits, each (code - offset) * step.
struct TripleRead {
  const float* group;  // null for ungrouped codes
  uint32_t bits;       // group code length, or k
  int32_t offset;
  StepValue step;
  uint32_t need;       // bits of one triple
  int32_t sb;
  int32_t channel;     // 0 or 1; 2 for both channels
};

// 2 / levels for the ungrouped levels 2^k - 1, by k.
StepValue gUngroupedStep[17];

// Written in place: the record goes straight to the frame's list.
inline void set_triple_read(TripleRead& r, int levels, int sb, int channel) {
  r.sb = sb;
  r.channel = channel;
  if (levels == 3 || levels == 5 || levels == 9) {
    r.group = levels == 3 ? gGroup3[0] : levels == 5 ? gGroup5[0] : gGroup9[0];
    r.bits = uint32_t(group_bits(levels));
    r.offset = 0;
    r.step = 0;
    r.need = r.bits;
  } else {
    r.group = nullptr;
    r.bits = uint32_t(ungrouped_bits(levels));
    r.offset = (1 << (r.bits - 1)) - 1;
    r.step = levels == (1 << r.bits) - 1 ? gUngroupedStep[r.bits]
                                         : StepValue(2.0f) / StepValue(float(levels));
    r.need = 3 * r.bits;
  }
}

// One triple of requantised samples from the bit window w past its first
// `used` bits (the triple's bits all lie in the window's 57 valid bits).
[[gnu::always_inline]] inline void read_triple(uint64_t w, uint32_t* used, const TripleRead& r,
                                               float& t0, float& t1, float& t2) {
  const uint64_t x = w << *used;
  const uint32_t k = r.bits;
  if (r.group) {
    const float* g = r.group + 3 * uint32_t(x >> (64 - k));
    *used += k;
    t0 = g[0];
    t1 = g[1];
    t2 = g[2];
    return;
  }
  // Three codes of k bits (at most 16 each).
  t0 = as_float(StepValue(float(int32_t(uint32_t(x >> (64 - k))) - r.offset)) * r.step);
  t1 = as_float(StepValue(float(int32_t(uint32_t((x << k) >> (64 - k))) - r.offset)) * r.step);
  t2 = as_float(StepValue(float(int32_t(uint32_t((x << (2 * k)) >> (64 - k))) - r.offset)) * r.step);
  *used += 3 * k;
}

}  // namespace

void MPADEC_layer2_init() {
  for (int i = 0; i < 63; ++i) gScale[i] = float(std::pow(2.0, (3.0 - i) / 3.0));
  gScale[63] = 0.0f;
  for (int k = 1; k <= 16; ++k) gUngroupedStep[k] = StepValue(2.0f) / StepValue(float((1 << k) - 1));
  fill_group(gGroup3, 3, 32);
  fill_group(gGroup5, 5, 128);
  fill_group(gGroup9, 9, 1024);
}

void MPADEC_layer2_decode(MpadecContext* ctx, MsbBitReader* bits, uint8_t* output,
                          uint32_t* outputBytes) {
  MpadecFrameHeader& h = ctx->frameHeader;
  int tableIndex = select_table(h);
  const AllocTable& table = kTables[tableIndex];
  h.allocTable = tableIndex;
  int sbLimit = table.sbLimit;
  h.sbLimit = sbLimit;
  int channels = h.channels;
  int bound = h.mode == 1 ? 4 * (h.modeExt + 1) : sbLimit;
  if (bound > sbLimit) bound = sbLimit;
  h.jsBound = bound;

  SubbandLayout layout[32];
  layout_of(table, layout);
  uint16_t levels[2][32] = {};
  for (int sb = 0; sb < sbLimit; ++sb) {
    const SubbandLayout& l = layout[sb];
    if (sb < bound) {
      for (int ch = 0; ch < channels; ++ch) levels[ch][sb] = l.levels[bits->read(uint32_t(l.bits))];
    } else {
      uint16_t v = l.levels[bits->read(uint32_t(l.bits))];
      levels[0][sb] = levels[1][sb] = v;
    }
  }
  uint8_t scfsi[2][32] = {};
  for (int sb = 0; sb < sbLimit; ++sb)
    for (int ch = 0; ch < channels; ++ch)
      if (levels[ch][sb]) scfsi[ch][sb] = uint8_t(bits->read(2));
  float scale[2][32][3] = {};
  for (int sb = 0; sb < sbLimit; ++sb) {
    for (int ch = 0; ch < channels; ++ch) {
      if (!levels[ch][sb]) continue;
      uint32_t s0, s1, s2;
      switch (scfsi[ch][sb]) {
        case 0:
          s0 = bits->read(6);
          s1 = bits->read(6);
          s2 = bits->read(6);
          break;
        case 1:
          s0 = s1 = bits->read(6);
          s2 = bits->read(6);
          break;
        case 2:
          s0 = s1 = s2 = bits->read(6);
          break;
        default:
          s0 = bits->read(6);
          s1 = s2 = bits->read(6);
          break;
      }
      scale[ch][sb][0] = gScale[s0];
      scale[ch][sb][1] = gScale[s1];
      scale[ch][sb][2] = gScale[s2];
    }
  }

  // The reads of a set in stream order.
  TripleRead reads[64];
  int readCount = 0;
  for (int sb = 0; sb < sbLimit; ++sb) {
    if (sb < bound) {
      for (int ch = 0; ch < channels; ++ch)
        if (levels[ch][sb]) set_triple_read(reads[readCount++], levels[ch][sb], sb, ch);
    } else if (levels[0][sb]) {
      set_triple_read(reads[readCount++], levels[0][sb], sb, channels == 2 ? 2 : 0);
    }
  }
  // The frame's 36 steps (twelve sets of three) per channel, then their
  // synthesis in one go.
  float samples[2][36][32] = {};
  // A local reader, so that the stores of the samples need not be taken as
  // stores into the caller's, and a 57-bit window of it that serves the
  // triples while the next one fits.
  MsbBitReader in = *bits;
  uint64_t w = in.peek64();
  uint32_t used = 0;
  for (int set = 0; set < 12; ++set) {
    const int part = set / 4;
    float (*const left)[32] = samples[0] + 3 * set;
    float (*const right)[32] = samples[1] + 3 * set;
    for (int i = 0; i < readCount; ++i) {
      const TripleRead& r = reads[i];
      if (used + r.need > 57) {
        in.skip(used);
        w = in.peek64();
        used = 0;
      }
      float t0, t1, t2;
      read_triple(w, &used, r, t0, t1, t2);
      const int sb = r.sb;
      if (r.channel != 1) {
        const float sc = scale[0][sb][part];
        left[0][sb] = t0 * sc;
        left[1][sb] = t1 * sc;
        left[2][sb] = t2 * sc;
      }
      if (r.channel != 0) {
        const float sc = scale[1][sb][part];
        right[0][sb] = t0 * sc;
        right[1][sb] = t1 * sc;
        right[2][sb] = t2 * sc;
      }
    }
  }
  in.skip(used);
  *bits = in;
  uint32_t pos = *outputBytes;
  const float (*const bands[2])[32] = {samples[0], samples[1]};
  MPADEC_synth_steps(ctx, bands, channels, 36, output, &pos);
  *outputBytes = pos;
}

}  // namespace nqmvr
