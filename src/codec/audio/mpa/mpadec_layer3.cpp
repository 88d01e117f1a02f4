// Layer III side information, scale factors, Huffman decoding and
// requantisation.
#include <cmath>

#include "codec/audio/mpa/mpadec_layer3_internal.h"

namespace nqmvr {

float gLayer3GainPow[378];
float gLayer3Pow43Signed[2 * kLayer3Pow43Max + 1];

namespace {

inline float requantize(int32_t q, float scale) { return MPADEC_layer3_requantize(q, scale); }

inline float gain_power(uint32_t index) { return gLayer3GainPow[index > 377 ? 377 : index]; }

// Lines from `zeroFrom` on are known to be zero.
void requantize_long(const int32_t* is, const MpadecGranuleInfo& gi, const Layer3ScaleFactors& sf,
                     const int16_t* lb, int bands, int zeroFrom, uint32_t shift, float* xr) {
  for (int band = 0; band < bands; ++band) {
    int from = lb[band], to = lb[band + 1] < zeroFrom ? lb[band + 1] : zeroFrom;
    if (from >= to) {
      for (int i = from; i < lb[band + 1]; ++i) xr[i] = 0.0f;
      continue;
    }
    uint32_t pre = gi.preflag ? kPretab[band] : 0;
    float scale = gain_power(gi.gainIndex + ((sf.l[band] + pre) << shift));
    for (int i = from; i < to; ++i) xr[i] = requantize(is[i], scale);
    for (int i = to; i < lb[band + 1]; ++i) xr[i] = 0.0f;
  }
}

// Short bands are coded window by window; window w of frequency f goes to
// line 3 f + w.
void requantize_short(const int32_t* is, const MpadecGranuleInfo& gi, const Layer3ScaleFactors& sf,
                      const int16_t* sb, int firstBand, uint32_t shift, float* xr, int32_t* last) {
  for (int band = firstBand; band < 13; ++band) {
    int width = sb[band + 1] - sb[band];
    for (int w = 0; w < 3; ++w) {
      float scale = gain_power(gi.gainIndex + gi.subblockGain[w] + (uint32_t(sf.s[band][w]) << shift));
      int from = 3 * sb[band] + w * width;
      for (int k = 0; k < width; ++k) {
        int dst = 3 * (sb[band] + k) + w;
        xr[dst] = requantize(is[from + k], scale);
        if (is[from + k] && dst > *last) *last = dst;
      }
    }
  }
}

void read_granule(MsbBitReader* bits, const MpadecFrameHeader& h, bool midSide,
                  MpadecGranuleInfo* g) {
  g->part2_3Length = uint16_t(bits->read(12));
  uint32_t bigValues = bits->read(9);
  g->bigValues = uint16_t(bigValues > 288 ? 288 : bigValues);
  uint32_t globalGain = bits->read(8);
  g->gainIndex = uint16_t(256 - globalGain + (midSide ? 2 : 0));
  g->scalefacCompress = uint16_t(bits->read(h.lsf ? 9 : 4));
  g->windowSwitching = uint8_t(bits->read_bit());
  const int16_t* longBands = kLongBands[h.samplingFrequency];
  if (g->windowSwitching) {
    g->blockType = uint8_t(bits->read(2));
    g->mixedBlock = uint8_t(bits->read_bit());
    g->tableSelect[0] = uint8_t(bits->read(5));
    g->tableSelect[1] = uint8_t(bits->read(5));
    g->tableSelect[2] = 0;
    for (int w = 0; w < 3; ++w) g->subblockGain[w] = uint8_t(bits->read(3) * 8);
    g->region1Start = uint16_t((h.lsf && g->blockType != 2) ? 54 : 36);
    g->region2Start = 576;
  } else {
    g->blockType = 0;
    g->mixedBlock = 0;
    for (int i = 0; i < 3; ++i) g->tableSelect[i] = uint8_t(bits->read(5));
    for (int w = 0; w < 3; ++w) g->subblockGain[w] = 0;
    uint32_t r0 = bits->read(4);
    uint32_t r1 = bits->read(3);
    uint32_t b1 = r0 + 1;
    uint32_t b2 = r0 + r1 + 2;
    g->region1Start = uint16_t(longBands[b1 > 22 ? 22 : b1]);
    // The region-2 start never passes the last line.
    g->region2Start = uint16_t(longBands[b2 > 22 ? 22 : b2]);
  }
  if (g->region1Start > g->region2Start) g->region1Start = g->region2Start;
  g->preflag = h.lsf ? 0 : uint8_t(bits->read_bit());
  g->scalefacScale = uint8_t(bits->read_bit());
  g->count1TableSelect = uint8_t(bits->read_bit());
}

}  // namespace

int32_t MPADEC_layer3_side_info(MpadecContext* ctx, MsbBitReader* bits) {
  const MpadecFrameHeader& h = ctx->frameHeader;
  MpadecSideInfo& si = ctx->sideInfo;
  int channels = h.channels;
  bool midSide = h.mode == 1 && (h.modeExt & 2);
  int granules = h.lsf ? 1 : 2;
  if (h.lsf) {
    si.mainDataBegin = uint16_t(bits->read(8));
    si.privateBits = uint16_t(bits->read(channels == 1 ? 1 : 2));
  } else {
    si.mainDataBegin = uint16_t(bits->read(9));
    si.privateBits = uint16_t(bits->read(channels == 1 ? 5 : 3));
  }
  for (int ch = 0; ch < 2; ++ch) {
    si.gr[0][ch].scfsi = -1;
    si.gr[1][ch].scfsi = -1;
  }
  if (!h.lsf)
    for (int ch = 0; ch < channels; ++ch) si.gr[1][ch].scfsi = int8_t(bits->read(4));
  int32_t total = 0;
  for (int gr = 0; gr < granules; ++gr)
    for (int ch = 0; ch < channels; ++ch) {
      read_granule(bits, h, midSide, &si.gr[gr][ch]);
      total += si.gr[gr][ch].part2_3Length;
    }
  return total - 8 * int32_t(si.mainDataBegin);
}

int32_t MPADEC_layer3_scale_factors_1(MsbBitReader* bits, const MpadecGranuleInfo& gi, int gr,
                                      Layer3ScaleFactors* sf) {
  uint32_t slen1 = kSlen1[gi.scalefacCompress & 15];
  uint32_t slen2 = kSlen2[gi.scalefacCompress & 15];
  uint32_t start = bits->pos;
  if (gi.blockType == 2) {
    int sfb = 0;
    if (gi.mixedBlock) {
      for (; sfb < 8; ++sfb) sf->l[sfb] = uint8_t(bits->read(slen1));
      for (int b = 3; b < 6; ++b)
        for (int w = 0; w < 3; ++w) sf->s[b][w] = uint8_t(bits->read(slen1));
    } else {
      for (int b = 0; b < 6; ++b)
        for (int w = 0; w < 3; ++w) sf->s[b][w] = uint8_t(bits->read(slen1));
    }
    for (int b = 6; b < 12; ++b)
      for (int w = 0; w < 3; ++w) sf->s[b][w] = uint8_t(bits->read(slen2));
    for (int w = 0; w < 3; ++w) sf->s[12][w] = 0;
  } else {
    // Four groups of bands; granule 1 may reuse granule 0's values.
    static constexpr int kGroupEnd[4] = {6, 11, 16, 21};
    int sfb = 0;
    for (int g = 0; g < 4; ++g) {
      bool reuse = gr == 1 && gi.scfsi >= 0 && ((gi.scfsi >> (3 - g)) & 1);
      uint32_t len = g < 2 ? slen1 : slen2;
      for (; sfb < kGroupEnd[g]; ++sfb)
        if (!reuse) sf->l[sfb] = uint8_t(bits->read(len));
    }
    sf->l[21] = 0;
  }
  return int32_t(bits->pos - start);
}

int32_t MPADEC_layer3_scale_factors_2(MsbBitReader* bits, MpadecGranuleInfo* granule,
                                      bool intensityRight, Layer3ScaleFactors* sf) {
  const MpadecGranuleInfo& gi = *granule;
  uint32_t slen[4] = {};
  int kind;
  uint32_t c = gi.scalefacCompress;
  if (!intensityRight) {
    if (c < 400) {
      slen[0] = (c >> 4) / 5;
      slen[1] = (c >> 4) % 5;
      slen[2] = (c & 15) >> 2;
      slen[3] = c & 3;
      kind = 0;
    } else if (c < 500) {
      c -= 400;
      slen[0] = (c >> 2) / 5;
      slen[1] = (c >> 2) % 5;
      slen[2] = c & 3;
      kind = 1;
    } else {
      c -= 500;
      slen[0] = c / 3;
      slen[1] = c % 3;
      kind = 2;
      // This partition carries the preflag, which has no bit of its own here.
      granule->preflag = 1;
    }
  } else {
    c >>= 1;
    if (c < 180) {
      slen[0] = c / 36;
      slen[1] = (c % 36) / 6;
      slen[2] = (c % 36) % 6;
      kind = 3;
    } else if (c < 244) {
      c -= 180;
      slen[0] = (c & 63) >> 4;
      slen[1] = (c & 15) >> 2;
      slen[2] = c & 3;
      kind = 4;
    } else {
      c -= 244;
      slen[0] = c / 3;
      slen[1] = c % 3;
      kind = 5;
    }
  }
  int shape = gi.blockType == 2 ? (gi.mixedBlock ? 2 : 1) : 0;
  const uint8_t* counts = kLsfPartitions[kind][shape];
  // The values in stream order: long bands, then short bands by window.
  uint8_t values[40] = {};
  int n = 0;
  uint32_t start = bits->pos;
  for (int p = 0; p < 4; ++p)
    for (int i = 0; i < counts[p] && n < 40; ++i, ++n) {
      values[n] = uint8_t(bits->read(slen[p]));
    }
  n = 0;
  if (shape == 0) {
    for (int sfb = 0; sfb < 21; ++sfb, ++n) sf->l[sfb] = values[n];
    sf->l[21] = 0;
  } else {
    int first = 0;
    if (shape == 2) {
      for (int sfb = 0; sfb < 6; ++sfb, ++n) sf->l[sfb] = values[n];
      first = 3;
    }
    for (int b = first; b < 12; ++b)
      for (int w = 0; w < 3; ++w, ++n) sf->s[b][w] = values[n];
    for (int w = 0; w < 3; ++w) sf->s[12][w] = 0;
  }
  return int32_t(bits->pos - start);
}

bool MPADEC_layer3_dequantize(MsbBitReader* bits, const MpadecGranuleInfo& gi, int32_t part2Bits,
                              int samplingFrequency, const Layer3ScaleFactors& sf, float* xr,
                              int32_t* lastNonzero) {
  int32_t is[576];
  uint32_t start = bits->pos - uint32_t(part2Bits);
  uint32_t end = start + gi.part2_3Length;
  int bigEnd = gi.bigValues * 2;
  const int16_t* lb = kLongBands[samplingFrequency];
  const int16_t* sb = kShortBands[samplingFrequency];
  uint32_t shift = 1u + gi.scalefacScale;
  // Long blocks are requantised as the Huffman codes are read, by a scale
  // per line; short and mixed blocks afterwards, from the values.
  const bool longBlock = gi.blockType != 2;
  float bandScale[22];
  Layer3BandScales longScales{lb, bandScale};
  if (longBlock) {
    for (int band = 0; band < 22; ++band) {
      uint32_t pre = gi.preflag ? kPretab[band] : 0;
      bandScale[band] = gain_power(gi.gainIndex + ((sf.l[band] + pre) << shift));
    }
  }
  Layer3BandScales* scales = longBlock ? &longScales : nullptr;
  int line = 0;
  for (int region = 0; region < 3; ++region) {
    int regionEnd = region == 0 ? gi.region1Start : region == 1 ? gi.region2Start : 576;
    if (regionEnd > bigEnd) regionEnd = bigEnd;
    if (line < regionEnd)
      MPADEC_layer3_read_pairs(bits, gi.tableSelect[region], is, line, regionEnd, scales, xr);
    if (regionEnd > line) line = regionEnd;
  }
  line = bigEnd;
  // Quadruples until the granule's bits are used up, never past line 576.
  line = MPADEC_layer3_read_quads(bits, gi.count1TableSelect, is, line, end, scales, xr);
  if (bits->pos > end) return false;
  bits->pos = end;
  int zeroFrom = line;
  int32_t last = -1;
  if (longBlock) {
    for (int i = zeroFrom; i < 576; ++i) xr[i] = 0.0f;
    for (int i = zeroFrom - 1; i >= 0; --i)
      if (is[i]) {
        last = i;
        break;
      }
    *lastNonzero = last;
    return true;
  }
  for (int i = zeroFrom; i < 576; ++i) is[i] = 0;

  int longBands = 0;
  if (gi.mixedBlock)
    while (lb[longBands] < 36) ++longBands;
  int shortFirst = gi.mixedBlock ? 3 : 0;
  requantize_long(is, gi, sf, lb, longBands, zeroFrom, shift, xr);
  // The last nonzero line of the long part: lines from zeroFrom on are zero.
  for (int i = (lb[longBands] < zeroFrom ? lb[longBands] : zeroFrom) - 1; i >= 0; --i)
    if (is[i]) {
      last = i;
      break;
    }
  requantize_short(is, gi, sf, sb, shortFirst, shift, xr, &last);
  *lastNonzero = last;
  return true;
}

void MPADEC_layer3_init() {
  for (int k = 0; k < 378; ++k) gLayer3GainPow[k] = float(std::pow(2.0, -(k - 46) / 4.0));
  for (int x = 0; x <= kLayer3Pow43Max; ++x) {
    const float v = float(std::pow(double(x), 4.0 / 3.0));
    gLayer3Pow43Signed[kLayer3Pow43Max - x] = -v;
    gLayer3Pow43Signed[kLayer3Pow43Max + x] = v;  // +0 at q = 0
  }
  MPADEC_layer3_build_huffman();
  MPADEC_layer3_init_hybrid();
  MPADEC_layer3_init_stereo();
}

}  // namespace nqmvr
