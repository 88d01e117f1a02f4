/*
 * Turns two progressive streams into one stream of field pairs, and brings field slices back to
 * frame scan for comparison. Parse reads each stream into one SPS, one PPS and a list of slices,
 * each with its header and the bit where its macroblock layer starts. SliceRecoder then walks that
 * layer: it copies syntax bit for bit, and decodes and recodes the residual blocks, since only
 * their coefficient order depends on the scan. The TotalCoeff counts it keeps per macroblock
 * choose the code tables of later blocks, so macroblocks must be handled in order.
 */
#include "support/avc_field_splice.h"

#include <cstdlib>

#include "codec/shared/h264_cavlc_codes.h"
#include "common/bit_reader.h"
#include "support/h264_nal_units.h"
#include "support/h264v_jm20_writer.h"

namespace nqmvr::test {
namespace {

namespace cavlc = h264k::cavlc;

// 4x4 scans as positions x * 4 + y.
constexpr uint8_t kZigzag[16] = {0, 4, 1, 2, 5, 8, 12, 9, 6, 3, 7, 10, 13, 14, 11, 15};
// Runs down the columns first: index 1 is x 0, y 1 here, while the zig-zag scan has x 1, y 0
// there. Both scans start with position 0, so the DC coefficient never moves.
constexpr uint8_t kFieldScan[16] = {0, 1, 4, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

using Nal = RbspNal;

std::vector<Nal> SplitNals(const std::vector<uint8_t>& d) { return SplitAnnexB(d.data(), d.size()); }

// Copies in pieces of at most 24 bits, because count can be far larger than one read returns: 50
// bits go as 24, 24 and 2.
void CopyBits(MsbBitReader& r, uint64_t count, Jm20BitWriter& w) {
  while (count > 0) {
    const uint32_t n = count > 24 ? 24 : uint32_t(count);
    w.Put(r.read(n), int32_t(n));
    count -= n;
  }
}

struct Sps {
  uint32_t profile = 0, constraints = 0, level = 0;
  uint32_t log2FrameNum = 0, pocType = 0, log2Poc = 0;
  uint32_t mbw = 0, mapUnits = 0;
  bool frameMbsOnly = true;
  bool cropping = false;
  uint32_t crop[4] = {};
};

// Reads fields in bitstream order, so values that are not kept must still be read to reach the
// next one. False means a form that the splicer does not handle or a read past the end.
bool ParseSps(const std::vector<uint8_t>& rbsp, Sps* s) {
  MsbBitReader br(rbsp.data(), uint32_t(rbsp.size()));
  s->profile = br.read(8);
  s->constraints = br.read(8);
  s->level = br.read(8);
  // From 100 on, the High profiles put chroma format, bit depth and scaling fields after the SPS
  // id, which the reads below do not expect.
  if (s->profile >= 100) return false;
  br.read_ue();
  s->log2FrameNum = br.read_ue() + 4;
  // Order count type 0, or 2 (no order count in the slices, as x264 writes
  // streams without B frames).
  s->pocType = br.read_ue();
  if (s->pocType == 0) s->log2Poc = br.read_ue() + 4;
  else if (s->pocType != 2) return false;
  br.read_ue();
  br.skip(1);
  s->mbw = br.read_ue() + 1;
  s->mapUnits = br.read_ue() + 1;
  s->frameMbsOnly = br.read(1);
  if (!s->frameMbsOnly) br.skip(1);
  br.skip(1);
  s->cropping = br.read(1);
  if (s->cropping)
    for (uint32_t& c : s->crop) c = br.read_ue();
  return !br.overrun();
}

// Builds the SPS of the spliced stream from the size and cropping of a progressive one. Order
// count type 0 is written whatever the source had, as the two fields of a frame need separate
// order counts.
std::vector<uint8_t> FieldSps(const Sps& s, uint32_t log2FrameNum, uint32_t log2Poc) {
  Jm20BitWriter w;
  w.Put(s.profile, 8);
  w.Put(s.constraints, 8);
  w.Put(s.level, 8);
  w.Ue(0);
  w.Ue(log2FrameNum - 4);
  w.Ue(0);
  w.Ue(log2Poc - 4);
  w.Ue(2);  // the previous frame stays for the bottom field of an I frame
  w.Put(0, 1);
  w.Ue(s.mbw - 1);
  // With frame_mbs_only_flag 0 a map unit covers two frame rows of macroblocks, which is one row
  // in each field. The number is therefore kept: 34 units are 544 rows per field and 1088 per
  // frame.
  w.Ue(s.mapUnits - 1);  // field macroblock rows
  w.Put(0, 1);           // frame_mbs_only_flag
  w.Put(0, 1);           // mb_adaptive_frame_field_flag
  w.Put(1, 1);           // direct_8x8_inference_flag
  // Crop units are two field rows in frames and four frame rows in fields:
  // the same numbers crop the same field rows.
  w.Put(s.cropping, 1);
  if (s.cropping)
    for (uint32_t c : s.crop) w.Ue(c);
  w.Put(0, 1);  // no VUI
  w.Put(1, 1);
  return w.Bytes();
}

struct Pps {
  bool deblockControl = false;
  uint32_t refsMinus1 = 0;
};

// Accepts only the features that the slice header and macroblock readers can follow. Each refused
// one would add fields to the slice header or change how the slice data is coded.
bool ParsePps(const std::vector<uint8_t>& rbsp, Pps* p) {
  MsbBitReader br(rbsp.data(), uint32_t(rbsp.size()));
  br.read_ue();
  br.read_ue();
  if (br.read(1)) return false;  // CABAC
  if (br.read(1)) return false;  // bottom-field order count
  if (br.read_ue() != 0) return false;
  p->refsMinus1 = br.read_ue();
  br.read_ue();
  if (br.read(1) || br.read(2)) return false;  // weighted prediction
  br.read_se();
  br.read_se();
  br.read_se();
  p->deblockControl = br.read(1);
  return !br.overrun();
}

struct SliceHeader {
  uint32_t nalType = 0, nalRefIdc = 0;
  uint32_t sliceTypeCode = 0, sliceType = 0, ppsId = 0, frameNum = 0;
  uint32_t field = 0, bottom = 0, idrPicId = 0, poc = 0;
  uint32_t override = 0, refsMinus1 = 0;
  uint32_t noOutput = 0, longTerm = 0;
  int32_t qpDelta = 0;
  uint32_t deblockIdc = 0;
  int32_t alpha = 0, beta = 0;
};

// Leaves br on the first bit of the macroblock layer, which Parse records as dataBit. The reads
// depend on the SPS and PPS, so both must have been parsed before.
bool ParseSliceHeader(MsbBitReader& br, uint8_t nalHeader, const Sps& sps, const Pps& pps,
                      SliceHeader* h) {
  h->nalType = nalHeader & 31;
  h->nalRefIdc = (nalHeader >> 5) & 3;
  if (br.read_ue() != 0) return false;  // one slice per picture
  h->sliceTypeCode = br.read_ue();
  h->sliceType = h->sliceTypeCode % 5;
  if (h->sliceType != 0 && h->sliceType != 2) return false;  // P and I only
  h->ppsId = br.read_ue();
  h->frameNum = br.read(sps.log2FrameNum);
  if (!sps.frameMbsOnly) {
    h->field = br.read(1);
    if (h->field) h->bottom = br.read(1);
  }
  if (h->nalType == 5) h->idrPicId = br.read_ue();
  if (sps.pocType == 0) h->poc = br.read(sps.log2Poc);
  h->refsMinus1 = pps.refsMinus1;
  if (h->sliceType == 0) {
    h->override = br.read(1);
    if (h->override) h->refsMinus1 = br.read_ue();
    if (br.read(1)) return false;  // list reordering
  }
  if (h->refsMinus1 != 0) return false;
  if (h->nalRefIdc) {
    if (h->nalType == 5) {
      h->noOutput = br.read(1);
      h->longTerm = br.read(1);
    } else if (br.read(1)) {
      return false;  // memory management operations
    }
  }
  h->qpDelta = br.read_se();
  if (pps.deblockControl) {
    h->deblockIdc = br.read_ue();
    if (h->deblockIdc != 1) {
      h->alpha = br.read_se();
      h->beta = br.read_se();
    }
  }
  return !br.overrun();
}

// Must write the fields in the order ParseSliceHeader reads them. The order count is written
// without a condition because FieldSps declares type 0, and the lengths must be the ones given to
// FieldSps.
void WriteSliceHeader(Jm20BitWriter& w, const SliceHeader& h, const Pps& pps,
                      uint32_t log2FrameNum, uint32_t log2Poc) {
  w.Ue(0);
  w.Ue(h.sliceTypeCode);
  w.Ue(h.ppsId);
  w.Put(h.frameNum, int32_t(log2FrameNum));
  w.Put(1, 1);  // field_pic_flag
  w.Put(h.bottom, 1);
  if (h.nalType == 5) w.Ue(h.idrPicId);
  w.Put(h.poc, int32_t(log2Poc));
  if (h.sliceType == 0) {
    w.Put(h.override, 1);
    if (h.override) w.Ue(h.refsMinus1);
    w.Put(0, 1);
  }
  if (h.nalRefIdc) {
    if (h.nalType == 5) {
      w.Put(h.noOutput, 1);
      w.Put(h.longTerm, 1);
    } else {
      w.Put(0, 1);
    }
  }
  w.Se(h.qpDelta);
  if (pps.deblockControl) {
    w.Ue(h.deblockIdc);
    if (h.deblockIdc != 1) {
      w.Se(h.alpha);
      w.Se(h.beta);
    }
  }
}

// ---- CAVLC residual blocks ------------------------------------------------

// Reads a code of `count` symbols from `codes`; -1 when none matches.
int ReadCode(MsbBitReader& br, const cavlc::VlcCode* codes, int count) {
  // Tries the shortest length first. No code is the prefix of another, so the first match is the
  // right one, and table entries of length 0 can't match. Nothing is consumed when the result is
  // -1.
  for (int len = 1; len <= 16; ++len) {
    const uint32_t bits = br.peek(uint32_t(len));
    for (int v = 0; v < count; ++v)
      if (codes[v].length == len && codes[v].code == bits) {
        br.skip(uint32_t(len));
        return v;
      }
  }
  return -1;
}

// The symbol is the index into the table. Length 0 marks a combination without a code, such as a
// token with more trailing ones than coefficients.
bool WriteCode(Jm20BitWriter& w, const cavlc::VlcCode* codes, int count, int v) {
  if (v < 0 || v >= count || codes[v].length == 0) return false;
  w.Put(codes[v].code, codes[v].length);
  return true;
}

// A negative nC stands for chroma DC. The others choose by the neighbours' coefficient counts: 0
// to 1, 2 to 3, 4 to 7, and 8 or more.
const cavlc::VlcCode* TokenCodes(int nC) {
  if (nC < 0) return cavlc::kChromaDcToken;
  return cavlc::kCoeffTokenCodes[nC < 2 ? 0 : nC < 4 ? 1 : nC < 8 ? 2 : 3].data();
}

// One residual block re-coded from scan `from` into scan `to` (nullptr:
// chroma DC, copied as it is). `first` is the scan index of the block's
// first coefficient (1 for AC blocks). Answers TotalCoeff, or -1.
int RecodeBlock(MsbBitReader& br, Jm20BitWriter& w, int nC, int maxCoeff, int first,
                const uint8_t* from, const uint8_t* to) {
  // Tokens are numbered 4 * TotalCoeff + trailing ones: four chroma DC coefficients end at 19 and
  // sixteen at 67. Token 22 is 5 coefficients with 2 trailing ones.
  const int tokens = nC < 0 ? 20 : 68;
  const int token = ReadCode(br, TokenCodes(nC), tokens);
  if (token < 0) return -1;
  const int tc = token >> 2, t1 = token & 3;
  int levels[16] = {}, pos[16] = {};
  if (tc > maxCoeff) return -1;
  int sl = tc > 10 && t1 < 3 ? 1 : 0;
  for (int i = 0; i < tc; ++i) {
    if (i < t1) {
      levels[i] = br.read(1) ? -1 : 1;
      continue;
    }
    int prefix = 0;
    while (br.read(1) == 0) {
      // The limit ends the loop on damaged data and keeps the shifts by prefix - 3 below within an
      // int.
      if (++prefix > 24) return -1;
    }
    const int size = prefix == 14 && sl == 0 ? 4 : (prefix >= 15 ? prefix - 3 : sl);
    int code = ((prefix < 15 ? prefix : 15) << sl) + (size ? int(br.read(uint32_t(size))) : 0);
    if (prefix >= 15 && sl == 0) code += 15;
    if (prefix >= 16) code += (1 << (prefix - 3)) - 4096;
    // With fewer than three trailing ones the next level can't be 1 or -1, or it would have been
    // counted as one. The code space starts two later: prefix 0 with no suffix gives code 2, which
    // is level 2.
    if (i == t1 && t1 < 3) code += 2;
    // Even codes are positive levels and odd ones negative: 2 gives 2, 3 gives -2. No code gives
    // 0.
    levels[i] = code % 2 == 0 ? (code + 2) >> 1 : (-code - 1) >> 1;
    if (sl == 0) sl = 1;
    // The suffix grows with the size of the levels, up to 6 bits. It has just become at least 1,
    // so a first level of 4 takes it from 0 straight to 2.
    if (std::abs(levels[i]) > (3 << (sl - 1)) && sl < 6) ++sl;
  }
  int zeros = 0;
  // A full block has no room for zeros and an empty one needs none, so neither carries a
  // total_zeros code.
  if (tc > 0 && tc < maxCoeff) {
    zeros = nC < 0 ? ReadCode(br, cavlc::kChromaDcTz[tc - 1], 4 - tc + 1)
                   : ReadCode(br, cavlc::kTotalZerosCodes[tc - 1].data(), 16 - tc + 1);
    if (zeros < 0) return -1;
  }
  // Levels come highest frequency first, so positions are counted down from the top: 3
  // coefficients and 2 zeros start at index 4. The last coefficient takes the zeros that are left,
  // without a code.
  int p = tc + zeros - 1, left = zeros;
  for (int i = 0; i < tc; ++i) {
    pos[i] = p;
    int run = 0;
    if (i + 1 < tc && left > 0) {
      run = ReadCode(br, cavlc::kRunBefore[(left > 7 ? 7 : left) - 1], 15);
      if (run < 0 || run > left) return -1;
    } else if (i + 1 == tc) {
      run = left;
    }
    left -= run;
    p -= 1 + run;
  }
  if (p < -1) return -1;
  // The coefficients at their new scan indices.
  int coeffs[16] = {};
  for (int i = 0; i < tc; ++i) {
    int at = pos[i];
    if (from) {
      // Goes through the position in the block: zig-zag index 2 is position 1, which the field
      // scan has at index 1. AC blocks count from scan index 1, so `first` is added before the
      // lookup and taken off after it.
      const int raster = from[first + at];
      int k = 0;
      while (to[k] != raster) ++k;
      at = k - first;
    }
    coeffs[at] = levels[i];
  }
  // Code them again, highest index first.
  int n = 0, t1New = 0, highest = -1;
  int newLevels[16], newPos[16];
  for (int k = maxCoeff - 1; k >= 0; --k)
    if (coeffs[k]) {
      if (highest < 0) highest = k;
      newLevels[n] = coeffs[k];
      newPos[n++] = k;
    }
  while (t1New < n && t1New < 3 && std::abs(newLevels[t1New]) == 1) ++t1New;
  if (!WriteCode(w, TokenCodes(nC), tokens, 4 * n + t1New)) return -1;
  sl = n > 10 && t1New < 3 ? 1 : 0;
  for (int i = 0; i < n; ++i) {
    const int level = newLevels[i];
    if (i < t1New) {
      w.Put(level < 0 ? 1 : 0, 1);
      continue;
    }
    // Inverse of the mapping in the reading loop: 2 becomes 2 and -2 becomes 3, less 2 where the
    // reader adds 2.
    int code = level > 0 ? 2 * level - 2 : -2 * level - 1;
    if (i == t1New && t1New < 3) code -= 2;
    int prefix, size;
    uint32_t suffix;
    if (sl == 0 && code < 14) {
      prefix = code, size = 0, suffix = 0;
    } else if (sl == 0 && code < 30) {
      prefix = 14, size = 4, suffix = uint32_t(code - 14);
    } else if (sl > 0 && code < (15 << sl)) {
      // Ordinary case: the high part is the prefix and the low sl bits are the suffix. With sl 2,
      // code 13 gives prefix 3 and suffix 1.
      prefix = code >> sl, size = sl, suffix = uint32_t(code & ((1 << sl) - 1));
    } else {
      const int base = sl == 0 ? 30 : (15 << sl);
      prefix = 15;
      // Escape codes hold prefix - 3 suffix bits, so the prefix rises until the rest fits. With sl
      // 1 the base is 30: code 4126 leaves 4096, too much for 12 bits, so prefix 16 is used with
      // suffix 0.
      while (code - base - (prefix >= 16 ? (1 << (prefix - 3)) - 4096 : 0) >= (1 << (prefix - 3)))
        ++prefix;
      size = prefix - 3;
      suffix = uint32_t(code - base - (prefix >= 16 ? (1 << (prefix - 3)) - 4096 : 0));
    }
    // Writes the prefix as that many zeros followed by the 1 that ends it.
    w.Put(1, prefix + 1);
    if (size) w.Put(suffix, size);
    if (sl == 0) sl = 1;
    if (std::abs(level) > (3 << (sl - 1)) && sl < 6) ++sl;
  }
  // Counts the empty indices below the highest coefficient: highest index 4 with 3 coefficients
  // gives 2. An empty block gives 0, as highest is then -1.
  const int newZeros = highest + 1 - n;
  if (n > 0 && n < maxCoeff) {
    const bool ok = nC < 0 ? WriteCode(w, cavlc::kChromaDcTz[n - 1], 4 - n + 1, newZeros)
                           : WriteCode(w, cavlc::kTotalZerosCodes[n - 1].data(), 16 - n + 1,
                                       newZeros);
    if (!ok) return -1;
  }
  left = newZeros;
  for (int i = 0; i + 1 < n && left > 0; ++i) {
    const int run = newPos[i] - newPos[i + 1] - 1;
    if (!WriteCode(w, cavlc::kRunBefore[(left > 7 ? 7 : left) - 1], 15, run)) return -1;
    left -= run;
  }
  // The count is the same before and after the scan change, so one nC is right for both reading
  // the old block and writing the new one.
  return tc;
}

// ---- Macroblock layer -------------------------------------------------------

struct MbCounts {
  // The counts start at zero and stay so for skipped macroblocks and uncoded blocks, which is the
  // value their neighbours must see.
  uint8_t luma[16] = {};  // TotalCoeff per 4x4 block, index 4 * y + x
  uint8_t chroma[2][4] = {};
};

// Bits from mark_ up to the reader's position have been parsed but not yet written. Flush copies
// them, and Block replaces a residual block's bits with its recoded form. The reader and writer
// are borrowed and must outlive the object.
class SliceRecoder {
 public:
  SliceRecoder(MsbBitReader& br, Jm20BitWriter& w, uint32_t mbw, uint32_t mbs,
               const uint8_t* from, const uint8_t* to)
      : br_(br), w_(w), mbw_(mbw), counts_(mbs), from_(from), to_(to) {}

  bool Run(bool iSlice) {
    mark_ = br_.pos;
    const uint32_t mbs = uint32_t(counts_.size());
    for (uint32_t mb = 0; mb < mbs;) {
      if (!iSlice) {
        const uint32_t run = br_.read_ue();
        // Compares with what is left instead of adding first, so a huge run can't overflow mb. A
        // run that reaches the last macroblock ends the slice with no macroblock after it.
        if (run > mbs - mb) return false;
        mb += run;
        if (mb >= mbs) break;
      }
      mb_ = mb;
      if (!Macroblock(iSlice)) return false;
      ++mb;
    }
    // Writes what follows the last residual block, including a closing skip run.
    Flush();
    w_.Put(1, 1);  // rbsp_stop_one_bit
    return !br_.overrun();
  }

 private:
  void Flush() {
    // Reads through a copy so that the parsing position in br_ stays where it is.
    MsbBitReader copy = br_;
    copy.pos = mark_;
    CopyBits(copy, br_.pos - mark_, w_);
    mark_ = br_.pos;
  }

  // Looks at the blocks to the left and above, in this macroblock or the one next to it; -1 means
  // outside the picture. A slice covers the picture from macroblock 0, so every earlier macroblock
  // counts as available.
  int LumaNc(int x, int y) const {
    const uint32_t mx = mb_ % mbw_, my = mb_ / mbw_;
    int a = -1, b = -1;
    if (x > 0) a = counts_[mb_].luma[4 * y + x - 1];
    else if (mx > 0) a = counts_[mb_ - 1].luma[4 * y + 3];
    if (y > 0) b = counts_[mb_].luma[4 * (y - 1) + x];
    else if (my > 0) b = counts_[mb_ - mbw_].luma[12 + x];
    return Nc(a, b);
  }
  int ChromaNc(int c, int x, int y) const {
    const uint32_t mx = mb_ % mbw_, my = mb_ / mbw_;
    int a = -1, b = -1;
    if (x > 0) a = counts_[mb_].chroma[c][2 * y];
    else if (mx > 0) a = counts_[mb_ - 1].chroma[c][2 * y + 1];
    if (y > 0) b = counts_[mb_].chroma[c][x];
    else if (my > 0) b = counts_[mb_ - mbw_].chroma[c][2 + x];
    return Nc(a, b);
  }
  // Two neighbours give the rounded-up mean, 3 and 4 giving 4. One alone gives its own count, and
  // none gives 0.
  static int Nc(int a, int b) {
    if (a >= 0 && b >= 0) return (a + b + 1) >> 1;
    return a >= 0 ? a : (b >= 0 ? b : 0);
  }

  // Re-codes one block in place of the original bits.
  int Block(int nC, int maxCoeff, int first, bool rescan) {
    // Pending syntax must go out ahead of the block. Setting mark_ past the block afterwards keeps
    // its old bits from being copied as well.
    Flush();
    const int tc = RecodeBlock(br_, w_, nC, maxCoeff, first, rescan ? from_ : nullptr,
                               rescan ? to_ : nullptr);
    mark_ = br_.pos;
    return tc;
  }

  bool Macroblock(bool iSlice) {
    uint32_t type = br_.read_ue();
    bool intra = iSlice;
    if (!iSlice) {
      if (type >= 5) {
        intra = true;
        type -= 5;
      }
    }
    int cbp = 0;
    bool i16 = false;
    if (intra) {
      if (type == 0) {
        for (int k = 0; k < 16; ++k)
          if (!br_.read(1)) br_.skip(3);
      } else if (type <= 24) {
        i16 = true;
        // Intra 16x16 types carry the coded block pattern in the type itself: type 18 gives chroma
        // 1 and all luma, (1 << 4) | 15 = 31.
        cbp = ((type - 1) / 4 % 3) << 4 | (type >= 13 ? 15 : 0);
      } else {
        return false;
      }
      br_.read_ue();  // intra_chroma_pred_mode
    } else {
      if (type > 4) return false;
      int vectors = type == 0 ? 1 : (type <= 2 ? 2 : 4);
      if (type >= 3)
        for (int k = 0; k < 4; ++k)
          if (br_.read_ue() != 0) return false;  // 8x8 blocks only
      // Each vector has a horizontal and a vertical difference.
      for (int k = 0; k < 2 * vectors; ++k) br_.read_se();
    }
    if (!i16) {
      const uint32_t code = br_.read_ue();
      if (code > 47) return false;
      cbp = cavlc::kCbpFromCode[intra ? 0 : 1][code];
    }
    // Without residual data there is no mb_qp_delta either. Intra 16x16 has both even at pattern
    // 0, since its DC block is always coded.
    if (cbp == 0 && !i16) return true;
    br_.read_se();  // mb_qp_delta
    MbCounts& c = counts_[mb_];
    // The DC block borrows the nC of block 0 and its own count is not stored, because neighbours
    // go by the AC counts.
    if (i16 && Block(LumaNc(0, 0), 16, 0, true) < 0) return false;
    for (int b8 = 0; b8 < 4; ++b8)
      for (int b4 = 0; b4 < 4; ++b4) {
        // Blocks come by 8x8 quarter and then inside it, as the bitstream has them: b8 1 with b4 2
        // is x 2, y 1.
        const int x = (b8 & 1) * 2 + (b4 & 1), y = (b8 >> 1) * 2 + (b4 >> 1);
        if (!(cbp & (1 << b8))) continue;
        const int tc = i16 ? Block(LumaNc(x, y), 15, 1, true) : Block(LumaNc(x, y), 16, 0, true);
        if (tc < 0) return false;
        c.luma[4 * y + x] = uint8_t(tc);
      }
    const int chroma = cbp >> 4;
    // Chroma 1 means DC only and 2 means DC and AC. Both DC blocks come before any AC block.
    if (chroma >= 1)
      for (int k = 0; k < 2; ++k)
        if (Block(-1, 4, 0, false) < 0) return false;
    if (chroma >= 2)
      for (int k = 0; k < 2; ++k)
        for (int b = 0; b < 4; ++b) {
          const int tc = Block(ChromaNc(k, b & 1, b >> 1), 15, 1, true);
          if (tc < 0) return false;
          c.chroma[k][b] = uint8_t(tc);
        }
    return true;
  }

  MsbBitReader& br_;
  Jm20BitWriter& w_;
  uint32_t mbw_;
  std::vector<MbCounts> counts_;
  const uint8_t* from_;
  const uint8_t* to_;
  uint32_t mb_ = 0;
  uint64_t mark_ = 0;
};

// A stream's parameter sets and slices.
struct Parsed {
  Sps sps;
  Pps pps;
  struct Slice {
    Nal nal;
    SliceHeader header;
    uint64_t dataBit = 0;
  };
  std::vector<Slice> slices;
};

// Parameter sets must come before the first slice. Their ids are not compared: one SPS and one PPS
// are held, and a later one overwrites it. Other unit types are passed over.
bool Parse(const std::vector<uint8_t>& stream, Parsed* p, std::string* error) {
  bool haveSps = false, havePps = false;
  for (Nal& n : SplitNals(stream)) {
    const uint32_t type = n.header & 31;
    if (type == 7) {
      if (!ParseSps(n.rbsp, &p->sps)) return *error = "SPS outside the form", false;
      haveSps = true;
    } else if (type == 8) {
      if (!ParsePps(n.rbsp, &p->pps)) return *error = "PPS outside the form", false;
      havePps = true;
    } else if (type == 1 || type == 5) {
      if (!haveSps || !havePps) return *error = "slice before its parameter sets", false;
      Parsed::Slice s;
      MsbBitReader br(n.rbsp.data(), uint32_t(n.rbsp.size()));
      if (!ParseSliceHeader(br, n.header, p->sps, p->pps, &s.header))
        return *error = "slice header outside the form", false;
      // Must be taken before the unit is moved into the slice; it is a bit index into the RBSP, so
      // it stays valid there.
      s.dataBit = br.pos;
      s.nal = std::move(n);
      p->slices.push_back(std::move(s));
    }
  }
  if (p->slices.empty()) return *error = "no slices", false;
  return true;
}

// The slice's data re-coded from one scan to the other.
bool Recode(const Parsed& p, const Parsed::Slice& s, const uint8_t* from, const uint8_t* to,
            Jm20BitWriter& w) {
  MsbBitReader br(s.nal.rbsp.data(), uint32_t(s.nal.rbsp.size()));
  br.pos = s.dataBit;
  // A map unit row is one macroblock row in a progressive frame and also in a single field, so the
  // product is the slice's macroblock count in both.
  SliceRecoder r(br, w, p.sps.mbw, p.sps.mbw * p.sps.mapUnits, from, to);
  return r.Run(s.header.sliceType == 2);
}

}  // namespace

bool SpliceAvcFields(const std::vector<uint8_t>& top, const std::vector<uint8_t>& bottom,
                     std::vector<uint8_t>* out, std::string* error) {
  Parsed t, b;
  if (!Parse(top, &t, error) || !Parse(bottom, &b, error)) return false;
  // Only the top stream's PPS is written, so slices of both streams must agree on whether
  // deblocking fields are present.
  if (!t.sps.frameMbsOnly || !b.sps.frameMbsOnly || t.sps.mbw != b.sps.mbw ||
      t.sps.mapUnits != b.sps.mapUnits || t.pps.deblockControl != b.pps.deblockControl)
    return *error = "the two streams differ in form", false;
  // Pair the pictures: each top I picture drops the bottom stream's copy of it.
  struct Frame {
    const Parsed::Slice* top;
    const Parsed::Slice* bottom;
    uint32_t n;
  };
  std::vector<Frame> frames;
  size_t bi = 0;
  uint32_t n = 0, longest = 0;
  for (const Parsed::Slice& ts : t.slices) {
    if (ts.header.sliceType == 2) {
      if (ts.header.nalType != 5) return *error = "an I picture that is not an IDR picture", false;
      if (bi >= b.slices.size() || b.slices[bi].header.sliceType != 2)
        return *error = "the bottom stream lacks the prepended I picture", false;
      ++bi;
      n = 0;
    }
    if (bi >= b.slices.size() || b.slices[bi].header.sliceType != 0)
      return *error = "the bottom stream lacks a P picture", false;
    frames.push_back({&ts, &b.slices[bi++], n++});
    if (n > longest) longest = n;
  }
  // Makes frame_num wide enough never to wrap, with 4 bits as the least the syntax allows. The
  // longest run of 20 frames needs 5 bits, and order counts up to 39 need one more.
  uint32_t log2FrameNum = 4;
  while ((1u << log2FrameNum) < longest) ++log2FrameNum;
  const uint32_t log2Poc = log2FrameNum + 1;
  out->clear();
  AppendNal(*out, 0x67, FieldSps(t.sps, log2FrameNum, log2Poc));
  for (const Nal& nal : SplitNals(top))
    if ((nal.header & 31) == 8) {
      AppendNal(*out, nal.header, nal.rbsp);
      break;
    }
  for (const Frame& f : frames) {
    for (int field = 0; field < 2; ++field) {
      const Parsed& src = field ? b : t;
      const Parsed::Slice& s = field ? *f.bottom : *f.top;
      SliceHeader h = s.header;
      h.frameNum = f.n;
      h.bottom = uint32_t(field);
      h.poc = 2 * f.n + uint32_t(field);
      if (field) h.nalType = 1;  // the second field of an IDR frame is no IDR
      Jm20BitWriter w;
      WriteSliceHeader(w, h, src.pps, log2FrameNum, log2Poc);
      // The slice data follows the new header directly at whatever bit that ends on, which is why
      // it is copied by bits and not by bytes.
      if (!Recode(src, s, kZigzag, kFieldScan, w))
        return *error = "a slice's macroblock layer outside the form", false;
      // Keeps the source's nal_ref_idc and puts in the type that matches the header just written.
      AppendNal(*out, uint8_t((s.nal.header & 0x60) | h.nalType), w.Bytes());
    }
  }
  return true;
}

bool AvcSliceDataInFrameScan(const std::vector<uint8_t>& stream,
                             std::vector<std::vector<uint8_t>>* slices, std::string* error) {
  Parsed p;
  if (!Parse(stream, &p, error)) return false;
  slices->clear();
  for (const Parsed::Slice& s : p.slices) {
    Jm20BitWriter w;
    const bool field = s.header.field != 0;
    // Frame slices go through the same recoding with equal scans, which leaves each coefficient at
    // its index. Each slice has its own writer, so its data starts at bit 0.
    if (!Recode(p, s, field ? kFieldScan : kZigzag, kZigzag, w))
      return *error = "a slice's macroblock layer outside the form", false;
    slices->push_back(w.Bytes());
  }
  return true;
}

}  // namespace nqmvr::test
