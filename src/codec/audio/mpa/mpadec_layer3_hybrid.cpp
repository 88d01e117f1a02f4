// Layer III stereo processing, alias reduction, IMDCT with overlap-add, and
// the frame driver that runs the stages and the synthesis.
#include <cmath>
#include <cstring>

#include "codec/audio/mpa/mpadec_layer3_internal.h"

namespace nqmvr {
namespace {

const double kPi = 3.14159265358979323846;
// Each value c gives a butterfly pair cs = 1 / sqrt(1 + c * c) and ca = c * cs, so cs * cs + ca *
// ca = 1 and the alias step is a plain rotation that keeps the energy. For c = -0.6 the pair is
// about 0.8575 and -0.5145.
constexpr double kCi[8] = {-0.6, -0.535, -0.33, -0.185, -0.095, -0.041, -0.0142, -0.0037};

float gCs[8], gCa[8];
// Indexed by block type. Row 2 stays zero because short blocks take their window from
// gMpadecImdct.windowShort inside the 12-point transform.
float gWindow[4][36];
// gWindow by [type][i], each value repeated four times.
alignas(16) float gWindowWide[4][36][4];
// Intensity ratios (left, right) by position: MPEG-1 from tan(i pi / 12);
// MPEG-2 by intensity scale. [with the mid/side factor sqrt 2][...].
float gIsRatio1[2][7][2];
float gIsRatio2[2][2][32][2];

// The left channel carries the one coded spectrum, and both outputs are derived from it, so v must
// be saved before xr[0] is overwritten. The marks in isLine keep the later mid/side pass from
// combining these lines again. A step of 3 walks one window of a short block.
void apply_ratio(float (*xr)[576], int from, int to, int step, const float* k, bool* isLine) {
  for (int i = from; i < to; i += step) {
    float v = xr[0][i];
    xr[0][i] = v * k[0];
    xr[1][i] = v * k[1];
    isLine[i] = true;
  }
}

// The ratio pair of a band, or null where the band is not intensity-coded:
// position 7 at every sampling frequency, as the reference decoder reads
// it, and the positions above 7 that MPEG-1 leaves undefined.
const float* ratio_of(int pos, bool lsf, int scale, bool midSide) {
  // MPEG-1 rows hold positions 0 to 6, so this test also keeps the index inside the table.
  if (!lsf) return pos >= 7 ? nullptr : gIsRatio1[midSide][pos];
  return pos == 7 || pos > 31 ? nullptr : gIsRatio2[midSide][scale][pos];
}

bool any_nonzero(const float* x, int from, int to, int step) {
  for (int i = from; i < to; i += step)
    if (x[i] != 0.0f) return true;
  return false;
}

}  // namespace

// Zero until MPADEC_layer3_init_hybrid has run, which would make the transforms return nothing but
// the overlap. The Wide members repeat each value in four lanes for routines that handle four
// subbands at once.
MpadecImdctTables gMpadecImdct;

// Computes the 36-point IMDCT through an 18-point DCT-IV, itself split into two nine-term cosine
// sums. The first windowed half is added to keep and goes out; the second half goes to store as
// the overlap of the next granule. Only out is strided; keep and store are packed.
void MPADEC_imdct36_c(const float* x, const float* window, const float* keep, float* out,
                      int32_t outStride, float* store) {
  const MpadecImdctTables& t = gMpadecImdct;
  float v[18];
  v[0] = x[0];
  // Multiplying a DCT-IV output by 2 cos(pi / 72 * (2n + 1)) turns its sum over x into a sum over
  // neighbouring pairs x[k] + x[k - 1] with cos(pi / 36 * k * (2n + 1)). The leftover term for k =
  // 18 is zero, so 18 values suffice.
  for (int k = 1; k < 18; ++k) v[k] = x[k] + x[k - 1];
  // Four outputs of each half at a time, so that the sums stay in
  // registers; each adds its nine products in order.
  float e[12], o[12];
  // Nine outputs are needed but twelve are computed: the tables are padded with zeros for n = 9 to
  // 11, so the last pass stays a full group of four and its three extra sums are unused.
  for (int b = 0; b < 12; b += 4) {
    float eb[4] = {}, ob[4] = {};
    for (int m = 0; m < 9; ++m) {
      float ve = v[2 * m], vo = v[2 * m + 1];
      for (int n = 0; n < 4; ++n) {
        eb[n] += ve * t.even9[m][b + n];
        ob[n] += vo * t.odd9[m][b + n];
      }
    }
    for (int n = 0; n < 4; ++n) {
      e[b + n] = eb[n];
      o[b + n] = ob[n];
    }
  }
  float c[18];
  for (int n = 0; n < 9; ++n) {
    // For output 17 - n the even cosines repeat and the odd ones change sign, so one pair of sums
    // serves two outputs. dct4Scale then divides out the factor 2 cos(...) brought in by the
    // pairing.
    c[n] = (e[n] + o[n]) * t.dct4Scale[n];
    c[17 - n] = (e[n] - o[n]) * t.dct4Scale[17 - n];
  }
  float y[36];
  for (int i = 0; i < 9; ++i) {
    // Unfolds 18 values to 36 by symmetry: the first half is odd about its middle and the second
    // half even. With i = 0, y[0] = c[9], y[17] = -c[9], and y[18] = y[35] = -c[8].
    y[i] = c[i + 9];
    y[17 - i] = -c[i + 9];
    y[18 + i] = -c[8 - i];
    y[35 - i] = -c[8 - i];
  }
  float z[36];
  for (int i = 0; i < 36; ++i) z[i] = y[i] * window[i];
  for (int i = 0; i < 18; ++i) {
    out[i * outStride] = z[i] + keep[i];
    store[i] = z[18 + i];
  }
}

namespace {

// The short-block IMDCT of one subband: keep[i] and out[i] at i * stride.
void imdct12(const float* x, const float* keep, float* out, int32_t stride, float* store) {
  const MpadecImdctTables& t = gMpadecImdct;
  float z[36];
  for (int i = 0; i < 36; ++i) z[i] = 0.0f;
  for (int w = 0; w < 3; ++w) {
    float y[12] = {};
    for (int k = 0; k < 6; ++k) {
      // The three windows are interleaved line by line, so window w owns x[w], x[w + 3] and so on
      // up to x[w + 15].
      float xk = x[3 * k + w];
      for (int i = 0; i < 12; ++i) y[i] += xk * t.imdct12[k][i];
    }
    // The windows start at 6, 12 and 18 and are 12 long, so neighbours overlap by six samples and
    // must be summed. Samples 0 to 5 and 30 to 35 stay zero.
    for (int i = 0; i < 12; ++i) z[6 + 6 * w + i] += y[i] * t.windowShort[i];
  }
  for (int i = 0; i < 18; ++i) {
    out[i * stride] = z[i] + keep[i * stride];
    store[i * stride] = z[18 + i];
  }
}

}  // namespace

// The spectra of the four subbands lie 18 lines apart, while their samples are neighbouring
// columns of rows 32 wide. Hence the different steps for x and for keep, out and store.
void MPADEC_imdct12x4_c(const float* x, const float* keep, float* out, float* store) {
  for (int k = 0; k < 4; ++k) imdct12(x + 18 * k, keep + k, out + k, 32, store + k);
}

void MPADEC_imdct36x4_c(const float* x, const float (*window)[4], const float* keep, float* out,
                        float* store) {
  for (int k = 0; k < 4; ++k) {
    float w[36], kp[18], st[18];
    for (int i = 0; i < 36; ++i) w[i] = window[i][k];
    // The single transform wants packed overlap and window, so each lane is gathered first and its
    // new overlap scattered back afterwards.
    for (int i = 0; i < 18; ++i) kp[i] = keep[32 * i + k];
    MPADEC_imdct36_c(x + 18 * k, w, kp, out + k, 32, st);
    for (int i = 0; i < 18; ++i) store[32 * i + k] = st[i];
  }
}

// Must run before the first granule is transformed. Within it the single-lane tables are filled
// first, since the wide ones are copied from them.
void MPADEC_layer3_init_hybrid() {
  for (int i = 0; i < 8; ++i) {
    double sq = std::sqrt(1.0 + kCi[i] * kCi[i]);
    gCs[i] = float(1.0 / sq);
    gCa[i] = float(kCi[i] / sq);
  }
  for (int i = 0; i < 36; ++i) {
    double longWin = std::sin(kPi / 36 * (i + 0.5));
    gWindow[0][i] = float(longWin);
    // The start window rises as a long sine over 0 to 17, holds 1 over 18 to 23, falls as a short
    // sine over 24 to 29 and ends in zeros, so its tail matches the short windows that follow. The
    // stop window is its mirror image.
    double start = i < 18 ? longWin : i < 24 ? 1.0 : i < 30 ? std::sin(kPi / 12 * (i - 18 + 0.5)) : 0.0;
    double stop = i < 6 ? 0.0 : i < 12 ? std::sin(kPi / 12 * (i - 6 + 0.5)) : i < 18 ? 1.0 : longWin;
    gWindow[1][i] = float(start);
    gWindow[3][i] = float(stop);
    gWindow[2][i] = 0.0f;
  }
  for (int m = 0; m < 9; ++m)
    for (int n = 0; n < 12; ++n) {
      gMpadecImdct.even9[m][n] = n < 9 ? float(std::cos(kPi / 18 * m * (2 * n + 1))) : 0.0f;
      gMpadecImdct.odd9[m][n] = n < 9 ? float(std::cos(kPi / 36 * (2 * m + 1) * (2 * n + 1))) : 0.0f;
    }
  for (int n = 0; n < 18; ++n) gMpadecImdct.dct4Scale[n] = float(1.0 / (2.0 * std::cos(kPi / 72 * (2 * n + 1))));
  for (int k = 0; k < 4; ++k) {
    for (int m = 0; m < 9; ++m)
      for (int n = 0; n < 9; ++n) {
        gMpadecImdct.even9Wide[m][n][k] = gMpadecImdct.even9[m][n];
        gMpadecImdct.odd9Wide[m][n][k] = gMpadecImdct.odd9[m][n];
      }
    for (int n = 0; n < 18; ++n) gMpadecImdct.dct4ScaleWide[n][k] = gMpadecImdct.dct4Scale[n];
    for (int type = 0; type < 4; ++type)
      for (int i = 0; i < 36; ++i) gWindowWide[type][i][k] = gWindow[type][i];
  }
  for (int i = 0; i < 12; ++i) {
    MpadecImdctTables& t = gMpadecImdct;
    t.windowShort[i] = float(std::sin(kPi / 12 * (i + 0.5)));
    for (int k = 0; k < 6; ++k) t.imdct12[k][i] = float(std::cos(kPi / 24 * (2 * i + 7) * (2 * k + 1)));
    for (int lane = 0; lane < 4; ++lane) {
      t.windowShortWide[i][lane] = t.windowShort[i];
      for (int k = 0; k < 6; ++k) t.imdct12Wide[k][i][lane] = t.imdct12[k][i];
    }
  }
}

void MPADEC_layer3_init_stereo() {
  for (int ms = 0; ms < 2; ++ms) {
    double f = ms ? std::sqrt(2.0) : 1.0;
    for (int p = 0; p < 7; ++p) {
      double l, r;
      // tan(6 * pi / 12) has no finite value, so the limit is written directly: everything goes
      // left. For comparison, position 0 goes wholly right and position 3, with a tangent of 1,
      // gives one half to each side.
      if (p == 6) {
        l = 1.0;
        r = 0.0;
      } else {
        double t = std::tan(p * kPi / 12);
        l = t / (1 + t);
        r = 1 / (1 + t);
      }
      gIsRatio1[ms][p][0] = float(l * f);
      gIsRatio1[ms][p][1] = float(r * f);
    }
    for (int scale = 0; scale < 2; ++scale) {
      // Odd positions attenuate the left channel and even ones the right, the other side staying
      // at 1. With scale 1, position 3 gives l = (2^-0.5)^2 = 0.5 and r = 1; position 0 leaves
      // both at 1.
      double io = scale ? std::pow(2.0, -0.5) : std::pow(2.0, -0.25);
      for (int p = 0; p < 32; ++p) {
        double l = 1.0, r = 1.0;
        if (p & 1)
          l = std::pow(io, (p + 1) / 2);
        else
          r = std::pow(io, p / 2);
        gIsRatio2[ms][scale][p][0] = float(l * f);
        gIsRatio2[ms][scale][p][1] = float(r * f);
      }
    }
  }
}

// Intensity coding applies above the last band in which the right channel has a nonzero line; the
// right scale factors there serve as positions. It has to see the spectra before mid/side
// decoding, which would fill the right channel's zeros.
void MPADEC_layer3_intensity(float (*xr)[576], const MpadecGranuleInfo& gi,
                             const Layer3ScaleFactors& sfRight, int samplingFrequency, bool lsf,
                             bool midSide, bool* isLine) {
  const int16_t* lb = kLongBands[samplingFrequency];
  const int16_t* sb = kShortBands[samplingFrequency];
  int scale = gi.scalefacCompress & 1;
  const float* right = xr[1];
  auto long_bands = [&](int sfbEnd) {
    int last = -1;
    // The search ends before any band is written, because apply_ratio stores into the very channel
    // that is searched.
    for (int sfb = 0; sfb < sfbEnd; ++sfb)
      if (any_nonzero(right, lb[sfb], lb[sfb + 1], 1)) last = sfb;
    for (int sfb = last + 1; sfb < sfbEnd; ++sfb) {
      // The top band, 21, has no scale factor of its own and uses the position of band 20. The
      // short bands below do the same with 12 and 11.
      int src = sfb < 21 ? sfb : 20;
      const float* k = ratio_of(sfRight.l[src], lsf, scale, midSide);
      if (k) apply_ratio(xr, lb[sfb], lb[sfb + 1], 1, k, isLine);
    }
  };
  if (gi.blockType != 2) {
    long_bands(22);
    return;
  }
  int first = gi.mixedBlock ? 3 : 0;
  bool shortPartEmpty = true;
  for (int w = 0; w < 3; ++w) {
    int last = first - 1;
    for (int sfb = first; sfb < 13; ++sfb)
      if (any_nonzero(right, 3 * sb[sfb] + w, 3 * sb[sfb + 1], 3)) last = sfb;
    if (last >= first) shortPartEmpty = false;
    for (int sfb = last + 1; sfb < 13; ++sfb) {
      int src = sfb < 12 ? sfb : 11;
      const float* k = ratio_of(sfRight.s[src][w], lsf, scale, midSide);
      if (k) apply_ratio(xr, 3 * sb[sfb] + w, 3 * sb[sfb + 1], 3, k, isLine);
    }
  }
  // The long part of a mixed block joins in only when nothing above it is coded.
  if (gi.mixedBlock && shortPartEmpty) {
    int sfbEnd = 0;
    while (lb[sfbEnd] < 36) ++sfbEnd;
    long_bands(sfbEnd);
  }
}

void MPADEC_layer3_antialias(float* xr, const MpadecGranuleInfo& gi, int maxb) {
  // Short blocks get no alias reduction, except at the boundary between the two long subbands of a
  // mixed block. Otherwise maxb subbands have maxb - 1 inner boundaries, and a maxb of 0 gives -1
  // and no pass.
  int boundaries;
  if (gi.blockType == 2)
    boundaries = gi.mixedBlock ? 1 : 0;
  else
    boundaries = maxb - 1;
  for (int sbIndex = 1; sbIndex <= boundaries && sbIndex < 32; ++sbIndex) {
    float* lo = xr + 18 * sbIndex - 1;
    float* hi = xr + 18 * sbIndex;
    for (int i = 0; i < 8; ++i) {
      float a = lo[-i], b = hi[i];
      lo[-i] = a * gCs[i] - b * gCa[i];
      hi[i] = b * gCs[i] + a * gCa[i];
    }
  }
}

void MPADEC_layer3_hybrid(MpadecContext* ctx, const float* xr, int ch, const MpadecGranuleInfo& gi,
                          int maxb, float (*out)[32]) {
  const MpadecRoutines& r = *ctx->routines;
  int idx = ctx->hybridBlockIndex[ch];
  float (*prev)[32] = ctx->hybridBlocks[ch][idx];
  float (*next)[32] = ctx->hybridBlocks[ch][idx ^ 1];
  // The two overlap buffers swap roles on each call, so this must run exactly once per channel and
  // granule, including granules without data. A skipped or repeated call would add the wrong
  // overlap.
  ctx->hybridBlockIndex[ch] = idx ^ 1;
  auto type_of = [&](int sbIndex) { return (gi.mixedBlock && sbIndex < 2) ? 0 : int(gi.blockType); };
  const int top = maxb < 32 ? maxb : 32;
  for (int sbIndex = 0; sbIndex < top;) {
    // Four subbands of one block type and window at once; where the group
    // passes the last subband with data, the loop after this one writes the
    // lanes beyond it as they would be without.
    if ((sbIndex & 3) == 0) {
      const int type = type_of(sbIndex);
      // Comparing the first and last lane is enough, since the type can change only between
      // subbands 1 and 2. A mixed short block therefore takes its first four subbands singly and
      // groups again from subband 4.
      if (type_of(sbIndex + 3) == type) {
        if (type == 2)
          r.MPADEC_imdct12x4(xr + 18 * sbIndex, &prev[0][sbIndex], &out[0][sbIndex], &next[0][sbIndex]);
        else
          r.MPADEC_imdct36x4(xr + 18 * sbIndex, gWindowWide[type], &prev[0][sbIndex],
                             &out[0][sbIndex], &next[0][sbIndex]);
        sbIndex += 4;
        continue;
      }
    }
    const float* x = xr + 18 * sbIndex;
    const int type = type_of(sbIndex);
    if (type != 2) {
      float keep[18], store[18];
      for (int i = 0; i < 18; ++i) keep[i] = prev[i][sbIndex];
      r.MPADEC_imdct36(x, gWindow[type], keep, &out[0][sbIndex], 32, store);
      for (int i = 0; i < 18; ++i) next[i][sbIndex] = store[i];
    } else {
      imdct12(x, &prev[0][sbIndex], &out[0][sbIndex], 32, &next[0][sbIndex]);
    }
    ++sbIndex;
  }
  // Subbands without data hand on the overlap alone.
  const int from = top < 0 ? 0 : top;
  // With maxb = 6 the group 4 to 7 has also written lanes 6 and 7; they are replaced here. This
  // relies on prev being a separate buffer that the transforms have not overwritten.
  for (int i = 0; i < 18; ++i)
    for (int sbIndex = from; sbIndex < 32; ++sbIndex) {
      out[i][sbIndex] = prev[i][sbIndex];
      // Without this clearing the buffer would still hold the overlap of an earlier granule, which
      // the next call would add.
      next[i][sbIndex] = 0.0f;
    }
  // Frequency inversion of the polyphase filter bank: odd lines of odd subbands.
  for (int i = 1; i < 18; i += 2)
    for (int sbIndex = 1; sbIndex < 32; sbIndex += 2) out[i][sbIndex] = -out[i][sbIndex];
}

void MPADEC_layer3_decode(MpadecContext* ctx, uint8_t* output, uint32_t* outputBytes) {
  const MpadecFrameHeader& h = ctx->frameHeader;
  MpadecSideInfo& si = ctx->sideInfo;
  if (!MPADEC_set_backstep(ctx, si.mainDataBegin)) return;
  uint8_t* buf = ctx->frameBuffers[ctx->bufferIndex];
  uint32_t dataEnd = kMpadecLookBack + uint32_t(ctx->sideInfoSize + ctx->mainDataSize);
  MsbBitReader bits(buf + ctx->wordPointer, dataEnd - ctx->wordPointer);
  int channels = h.channels;
  int granules = h.lsf ? 1 : 2;
  bool midSide = h.mode == 1 && (h.modeExt & 2);
  bool intensity = h.mode == 1 && (h.modeExt & 1);
  int sfreq = h.samplingFrequency;
  // Kept outside the granule loop because the second MPEG-1 granule may reuse scale factors of the
  // first.
  Layer3ScaleFactors sf[2] = {};
  uint32_t pos = *outputBytes;
  for (int gr = 0; gr < granules; ++gr) {
    float xr[2][576];
    int maxb[2] = {0, 0};
    // One reader runs through the scale factors and Huffman data of each channel in turn, so this
    // order is fixed. Stereo processing waits until both spectra are complete.
    for (int ch = 0; ch < channels; ++ch) {
      MpadecGranuleInfo& gi = si.gr[gr][ch];
      int32_t part2 = h.lsf ? MPADEC_layer3_scale_factors_2(&bits, &gi, ch == 1 && intensity, &sf[ch])
                            : MPADEC_layer3_scale_factors_1(&bits, gi, gr, &sf[ch]);
      int32_t last = -1;
      // A failure ends the frame but keeps the output of granules already synthesised: pos still
      // points behind the last of them.
      if (!MPADEC_layer3_dequantize(&bits, gi, part2, sfreq, sf[ch], xr[ch], &last)) {
        *outputBytes = pos;
        return;
      }
      int lastSb = last < 0 ? -1 : last / 18;
      maxb[ch] = lastSb < 0 ? 0 : (lastSb + 2 > 32 ? 32 : lastSb + 2);
    }
    if (channels == 2 && (midSide || intensity)) {
      bool isLine[576] = {};
      if (intensity)
        MPADEC_layer3_intensity(xr, si.gr[gr][1], sf[1], sfreq, h.lsf != 0, midSide, isLine);
      if (midSide && !intensity) {
        // Four lines a pass, so that it compiles to packed instructions.
        for (int i = 0; i < 576; i += 4) {
          float m[4], d[4];
          for (int k = 0; k < 4; ++k) {
            m[k] = xr[0][i + k];
            d[k] = xr[1][i + k];
          }
          for (int k = 0; k < 4; ++k) {
            xr[0][i + k] = m[k] + d[k];
            xr[1][i + k] = m[k] - d[k];
          }
        }
      } else if (midSide) {
        for (int i = 0; i < 576; ++i) {
          // Intensity lines already hold final left and right values; a sum and difference would
          // mix them a second time.
          if (isLine[i]) continue;
          float m = xr[0][i], s = xr[1][i];
          xr[0][i] = m + s;
          xr[1][i] = m - s;
        }
      }
      // Either output can be nonzero wherever one input was, so both channels take the larger
      // bound.
      int both = maxb[0] > maxb[1] ? maxb[0] : maxb[1];
      if (intensity) both = 32;
      maxb[0] = maxb[1] = both;
    }
    float hybridOut[2][18][32];
    for (int ch = 0; ch < channels; ++ch) {
      MpadecGranuleInfo& gi = si.gr[gr][ch];
      gi.maxb = uint8_t(maxb[ch]);
      MPADEC_layer3_antialias(xr[ch], gi, maxb[ch]);
      MPADEC_layer3_hybrid(ctx, xr[ch], ch, gi, maxb[ch], hybridOut[ch]);
    }
    const float (*const bands[2])[32] = {hybridOut[0], hybridOut[1]};
    // A granule gives 18 time slots of 32 subband samples, 576 per channel. The pos passed here
    // carries the write position from one granule to the next.
    MPADEC_synth_steps(ctx, bands, channels, 18, output, &pos);
    *outputBytes = pos;
  }
}

}  // namespace nqmvr
