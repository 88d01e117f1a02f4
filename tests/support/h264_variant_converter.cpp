// Standard H.264 (CAVLC subset) to decoder B's syntax "90" groups.
#include "support/h264_variant_converter.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "common/frame_records.h"
#include "support/bit_writer.h"
#include "support/frame_record.h"
#include "support/h264_nal_units.h"

namespace nqmvr::test {
namespace {

using Bytes = std::vector<uint8_t>;

// ---- bits ----

class BitIn {
 public:
  // Keeps a reference to the bytes rather than a copy, so the vector must outlive the reader.
  explicit BitIn(const Bytes& rbsp) : data_(rbsp) {}
  bool ok() const { return ok_; }
  size_t pos() const { return pos_; }
  size_t size() const { return data_.size() * 8; }
  // A read past the end returns 0, leaves the position alone and clears ok_ for good. A parser can
  // therefore read a whole header first and test ok() once at the end.
  uint32_t Bit() {
    if (pos_ >= size()) {
      ok_ = false;
      return 0;
    }
    // Bits are taken from the most significant end: position 10 is byte 1, shifted right by 5.
    const uint32_t b = (data_[pos_ >> 3] >> (7 - (pos_ & 7))) & 1;
    ++pos_;
    return b;
  }
  uint32_t Bits(int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 1) | Bit();
    return v;
  }
  // Exp-Golomb code: n zeros, a 1, then n more bits, giving 2^n - 1 plus those bits. For 00101, n
  // is 2 and the last bits are 01, so the result is 3 + 1 = 4. Since Bit() returns 0 past the end,
  // the test of ok_ is what ends the loop on truncated data; more than 31 zeros is refused as
  // well.
  uint32_t Ue() {
    int zeros = 0;
    while (Bit() == 0) {
      if (!ok_ || ++zeros > 31) {
        ok_ = false;
        return 0;
      }
    }
    if (zeros == 0) return 0;
    return uint32_t((uint64_t(1) << zeros) - 1 + Bits(zeros));
  }
  int32_t Se() {
    const uint32_t k = Ue();
    // Maps 1, 2, 3, 4 to 1, -1, 2, -2, so odd codes are positive.
    return (k & 1) ? int32_t((k + 1) / 2) : -int32_t(k / 2);
  }

 private:
  const Bytes& data_;
  size_t pos_ = 0;
  bool ok_ = true;
};

// Copies bits [from, to) of `in`.
void CopyBits(BitWriter& out, const Bytes& in, size_t from, size_t to) {
  // Goes bit by bit because source and destination are rarely aligned alike once the fields in
  // front have changed width.
  for (size_t p = from; p < to; ++p) out.Put((in[p >> 3] >> (7 - (p & 7))) & 1, 1);
}

// rbsp_trailing_bits: the stop bit and zero bits up to the byte boundary.
Bytes FinishRbsp(BitWriter& out) {
  out.Put(1, 1);
  return out.Bytes();
}

// Position of the rbsp_stop_one_bit (the last 1 bit), or npos.
size_t StopBit(const Bytes& rbsp) {
  // Trailing zero bytes are skipped, then the lowest set bit of the last non-zero byte is taken.
  // If byte 2 is the last non-zero one and holds 0x50, b is 4 and the result is 2 * 8 + 3 = 19.
  for (size_t i = rbsp.size(); i-- > 0;)
    if (rbsp[i] != 0)
      for (int b = 0; b < 8; ++b)
        if ((rbsp[i] >> b) & 1) return i * 8 + (7 - b);
  // Reached when the payload is empty or all zero; callers must test for it before comparing
  // positions.
  return std::string::npos;
}

// ---- NAL units ----

using Nal = RbspNal;

// ---- parameter sets ----

constexpr int kVariantFrameNumBits = 11;
// Both widths go into the rewritten SPS and into every slice header, so the two places have to
// keep using the same constants.
constexpr int kVariantPocBits = 14;

// What ConvertSlice needs to read the source's slice headers, plus the replacement SPS. pocLsbBits
// stays 0 when pocType is 2.
struct Sps {
  uint32_t id = 0;
  int frameNumBits = 0;
  uint32_t pocType = 0;
  int pocLsbBits = 0;
  uint32_t width = 0, height = 0;
  Bytes rewritten;  // the SPS with the variant's frame_num and POC fields
};

// The source PPS fields that decide which slice header fields are present, and the defaults those
// fields start from.
struct Pps {
  uint32_t id = 0, spsId = 0;
  bool bottomFieldPicOrder = false;
  uint32_t refDefault[2] = {1, 1};
  int32_t initQp = 26;
  bool deblockingControl = false;
  bool redundantPicCnt = false;
};

// Returns false in every case, so a caller can set the reason and leave in one statement.
bool Fail(std::string* error, const std::string& why) {
  *error = why;
  return false;
}

// Reads the SPS up to the VUI flag, checks it, then writes it again with id 0 and the variant's
// frame_num and POC fields. What follows the cropping is copied bit for bit, so VUI data is
// carried without being parsed.
bool ParseSps(const Bytes& rbsp, Sps* sps, std::string* error) {
  BitIn in(rbsp);
  const uint32_t profile = in.Bits(8);
  const uint32_t constraints = in.Bits(8);
  const uint32_t level = in.Bits(8);
  sps->id = in.Ue();
  static constexpr uint32_t kHighProfiles[] = {100, 110, 122, 244, 44,  83, 86,
                                               118, 128, 138, 139, 134, 135};
  // These profiles put chroma format and bit depth fields right after the id. Nothing below reads
  // them, so the check has to come before the next field is parsed.
  for (uint32_t p : kHighProfiles)
    if (profile == p) return Fail(error, "only the Main and Baseline profiles are supported");
  const uint32_t frameNumBits = in.Ue() + 4;
  const uint32_t pocType = in.Ue();
  uint32_t pocLsbBits = 0;
  if (pocType == 0)
    pocLsbBits = in.Ue() + 4;
  else if (pocType != 2)
    return Fail(error, "picture order count type 1 is not supported");
  const uint32_t maxRefFrames = in.Ue();
  const uint32_t gaps = in.Bit();
  const uint32_t widthMbs = in.Ue() + 1;
  const uint32_t heightMapUnits = in.Ue() + 1;
  const uint32_t frameMbsOnly = in.Bit();
  // With the flag set, the syntax has no macroblock-adaptive flag before direct_8x8_inference, and
  // a map unit is one macroblock row. The reads and the height below depend on both.
  if (!frameMbsOnly) return Fail(error, "field coding is not supported");
  const uint32_t direct8x8 = in.Bit();
  const uint32_t cropping = in.Bit();
  uint32_t crop[4] = {0, 0, 0, 0};
  if (cropping)
    for (uint32_t& c : crop) c = in.Ue();
  const size_t tail = in.pos();  // vui_parameters_present_flag onwards
  const size_t stop = StopBit(rbsp);
  // The first point where a truncated SPS is noticed, as the reads above return zeros after the
  // end. Sizes are limited to 512 macroblocks, or 8192 samples, each way.
  if (!in.ok() || stop == std::string::npos || stop < tail || frameNumBits > 16 ||
      pocLsbBits > 16 || widthMbs > 512 || heightMapUnits > 512)
    return Fail(error, "bad sequence parameter set");
  sps->frameNumBits = int(frameNumBits);
  sps->pocType = pocType;
  sps->pocLsbBits = int(pocLsbBits);
  // Crop offsets count in units of two luma samples. In the height below, 68 map units give 1088,
  // and a bottom crop of 4 brings that to 1080.
  sps->width = 16 * widthMbs - 2 * (crop[0] + crop[1]);
  sps->height = 16 * heightMapUnits - 2 * (crop[2] + crop[3]);

  BitWriter out;
  out.Put(profile, 8);
  out.Put(constraints, 8);
  out.Put(level, 8);
  // The id becomes 0 because VariantPps refers to sequence parameter set 0.
  out.Ue(0);
  out.Ue(kVariantFrameNumBits - 4);
  // POC type 0 is stated even for a type 2 source; ConvertSlice works out the POC and writes it
  // explicitly.
  out.Ue(0);
  out.Ue(kVariantPocBits - 4);
  out.Ue(maxRefFrames);
  out.Put(gaps, 1);
  out.Ue(widthMbs - 1);
  out.Ue(heightMapUnits - 1);
  out.Put(frameMbsOnly, 1);
  out.Put(direct8x8, 1);
  out.Put(cropping, 1);
  if (cropping)
    for (uint32_t c : crop) out.Ue(c);
  // Stops short of the source's stop bit, since FinishRbsp adds a new one.
  CopyBits(out, rbsp, tail, stop);
  sps->rewritten = FinishRbsp(out);
  return true;
}

// Refuses each feature that the fixed PPS of VariantPps can't express, and keeps the values needed
// to parse slice headers written against the source PPS.
bool ParsePps(const Bytes& rbsp, Pps* pps, std::string* error) {
  BitIn in(rbsp);
  pps->id = in.Ue();
  pps->spsId = in.Ue();
  if (in.Bit()) return Fail(error, "CABAC is not supported");
  pps->bottomFieldPicOrder = in.Bit();
  if (in.Ue() != 0) return Fail(error, "slice groups are not supported");
  pps->refDefault[0] = in.Ue() + 1;
  pps->refDefault[1] = in.Ue() + 1;
  if (in.Bit() || in.Bits(2)) return Fail(error, "weighted prediction is not supported");
  // Kept as an absolute QP, because the slice deltas have to be restated against the variant's
  // base of 26.
  pps->initQp = 26 + in.Se();
  in.Se();  // pic_init_qs
  if (in.Se() != 0) return Fail(error, "a chroma QP offset is not supported");
  pps->deblockingControl = in.Bit();
  if (in.Bit()) return Fail(error, "constrained intra prediction is not supported");
  pps->redundantPicCnt = in.Bit();
  const size_t stop = StopBit(rbsp);
  if (!in.ok() || stop == std::string::npos || stop < in.pos())
    return Fail(error, "bad picture parameter set");
  // Bits left before the stop bit are the only sign that the optional extension is present; there
  // is no flag for it.
  if (stop > in.pos()) {  // the extension of the High profiles
    if (in.Bit()) return Fail(error, "the 8x8 transform is not supported");
    if (in.Bit()) return Fail(error, "scaling matrices are not supported");
    if (in.Se() != 0) return Fail(error, "a chroma QP offset is not supported");
  }
  // Tested again because the extension may have read past the end after the first check.
  return in.ok() || Fail(error, "bad picture parameter set");
}

// The PPS that states the variant's fixed values.
Bytes VariantPps() {
  BitWriter out;
  out.Ue(0);   // pic_parameter_set_id
  out.Ue(0);   // seq_parameter_set_id
  out.Put(0, 1);  // CAVLC
  out.Put(0, 1);  // bottom_field_pic_order_in_frame_present
  out.Ue(0);   // one slice group
  out.Ue(0);   // one reference in list 0
  out.Ue(0);   // and in list 1
  out.Put(0, 1);  // no weighted prediction
  out.Put(0, 2);
  out.Se(0);   // pic_init_qp 26
  out.Se(0);   // pic_init_qs 26
  out.Se(0);   // chroma_qp_index_offset
  out.Put(0, 1);  // no deblocking-filter syntax
  out.Put(0, 1);  // constrained_intra_pred
  out.Put(0, 1);  // redundant_pic_cnt_present
  return FinishRbsp(out);
}

// ---- slices ----

enum SliceType { kP = 0, kB = 1, kI = 2 };

struct Picture {
  int sliceType = kI;
  int qp = 26;
  Bytes payload;  // start code + NAL unit
};

// Decoding-order state for the picture order count and the frame_num.
struct Timeline {
  // The high and low POC parts of the last reference picture; B pictures leave them alone.
  uint32_t prevRefPocMsb = 0, prevRefPocLsb = 0;  // POC type 0
  uint32_t prevFrameNum = 0, frameNumOffset = 0;  // frame_num unwrapping, POC type 2
};

// Parses the source header, derives full frame and POC numbers, and writes the reduced header in
// front of the unchanged slice data. Pictures must arrive in decoding order because tl carries
// over from one to the next. A failure may leave tl partly updated, which does no harm as the
// caller drops the whole stream.
bool ConvertSlice(const Nal& nal, const Sps& sps, const Pps& pps, Timeline& tl, Picture* pic,
                  std::string* error) {
  const bool idr = nal.type() == 5;
  BitIn in(nal.rbsp);
  // A first macroblock other than 0 means that this slice continues a picture already begun.
  if (in.Ue() != 0) return Fail(error, "a picture of several slices is not supported");
  const uint32_t sliceTypeCode = in.Ue();
  const uint32_t st = sliceTypeCode % 5;
  if (sliceTypeCode > 9 || st > 2) return Fail(error, "SP and SI slices are not supported");
  const int type = st == 0 ? kP : st == 1 ? kB : kI;
  if (in.Ue() != pps.id) return Fail(error, "slice refers to an unknown picture parameter set");
  // Read with the source's width; the variant's 11 bits apply only to the output.
  const uint32_t frameNum = in.Bits(sps.frameNumBits);
  const uint32_t idrPicId = idr ? in.Ue() : 0;
  uint32_t pocLsb = 0;
  if (sps.pocType == 0) {
    pocLsb = in.Bits(sps.pocLsbBits);
    if (pps.bottomFieldPicOrder && in.Se() != 0)
      return Fail(error, "a bottom-field POC difference is not supported");
  }
  if (pps.redundantPicCnt && in.Ue() != 0)
    return Fail(error, "redundant pictures are not supported");
  uint32_t directSpatial = 0;
  if (type == kB) {
    directSpatial = in.Bit();
    if (directSpatial) return Fail(error, "spatial direct prediction is not supported");
  }
  uint32_t refs[2] = {pps.refDefault[0], pps.refDefault[1]};
  if (type != kI && in.Bit()) {
    refs[0] = in.Ue() + 1;
    if (type == kB) refs[1] = in.Ue() + 1;
  }
  if ((type != kI && refs[0] != 1) || (type == kB && refs[1] != 1))
    return Fail(error, "more than one reference per list is not supported");
  if (type != kI && in.Bit()) return Fail(error, "reference list reordering is not supported");
  if (type == kB && in.Bit()) return Fail(error, "reference list reordering is not supported");
  // Groups are built as an anchor followed by B pictures, so anchors have to be references and B
  // pictures must not be.
  if (type == kB && nal.refIdc() != 0) return Fail(error, "reference B pictures are not supported");
  if (type != kB && nal.refIdc() == 0)
    return Fail(error, "non-reference anchors are not supported");
  uint32_t noOutputOfPrior = 0, longTerm = 0;
  // The marking syntax exists only in reference NAL units: two flags for IDR, otherwise a single
  // flag that would announce commands.
  if (nal.refIdc() != 0) {
    if (idr) {
      noOutputOfPrior = in.Bit();
      longTerm = in.Bit();
      if (longTerm) return Fail(error, "long-term references are not supported");
    } else if (in.Bit()) {
      return Fail(error, "memory management commands are not supported");
    }
  }
  const int32_t qp = pps.initQp + in.Se();
  if (pps.deblockingControl) {
    // x264 switches the filter off where it could change nothing (QP below
    // 16: alpha is 0); the variant's filter at such a QP changes nothing too.
    const uint32_t disable = in.Ue();
    if (disable > 1 || (disable == 1 && qp >= 16))
      return Fail(error, "only the standard loop filter in every picture is supported");
    if (disable == 0 && (in.Se() != 0 || in.Se() != 0))
      return Fail(error, "loop-filter offsets are not supported");
  }
  const size_t dataStart = in.pos();
  const size_t stop = StopBit(nal.rbsp);
  // One check covers every read above. It must come before tl is touched and before the bit range
  // is copied.
  if (!in.ok() || stop == std::string::npos || stop < dataStart || qp < 0 || qp > 51)
    return Fail(error, "bad slice header");

  // frame_num counted from the last IDR picture; the POC.
  const uint32_t maxFrameNum = 1u << sps.frameNumBits;
  // A frame_num below the previous one means the counter wrapped. With 4 bits, 15 followed by 0
  // adds 16 to the offset and gives 16. Equal values aren't a wrap, since a picture after a
  // non-reference one may repeat its frame_num.
  if (idr) {
    tl.frameNumOffset = 0;
  } else if (frameNum < tl.prevFrameNum) {
    tl.frameNumOffset += maxFrameNum;
  }
  const uint32_t fullFrameNum = idr ? 0 : tl.frameNumOffset + frameNum;
  tl.prevFrameNum = idr ? 0 : frameNum;
  uint32_t poc;
  if (sps.pocType == 0) {
    const uint32_t maxLsb = 1u << sps.pocLsbBits;
    uint32_t prevMsb = idr ? 0 : tl.prevRefPocMsb, prevLsb = idr ? 0 : tl.prevRefPocLsb;
    uint32_t msb = prevMsb;
    // Picks the high part that puts the POC nearest to the last reference. With 6-bit values, a
    // previous lsb of 60 and a new one of 2 differ by 58, at least half of 64, so the high part
    // moves up by 64. The opposite jump moves it down.
    if (pocLsb < prevLsb && prevLsb - pocLsb >= maxLsb / 2)
      msb = prevMsb + maxLsb;
    else if (pocLsb > prevLsb && pocLsb - prevLsb > maxLsb / 2)
      msb = prevMsb - maxLsb;
    poc = msb + pocLsb;
    // Only reference pictures become the base for the next one, as the standard's POC type 0
    // requires.
    if (nal.refIdc() != 0) {
      tl.prevRefPocMsb = msb;
      tl.prevRefPocLsb = pocLsb;
    }
  } else {
    // Type 2 has output order equal to decoding order: full frame number 5 gives 10 for a
    // reference picture and 9 for a non-reference one.
    poc = idr ? 0 : 2 * fullFrameNum - (nal.refIdc() == 0 ? 1 : 0);
  }
  // The arithmetic is unsigned, so a POC below zero has wrapped to a huge value and shows as
  // negative only after the cast.
  if (int32_t(poc) < 0) return Fail(error, "negative picture order count");
  const uint32_t variantFrameNum = fullFrameNum % (1u << kVariantFrameNumBits);
  if (!idr && type == kI && variantFrameNum == 0)
    return Fail(error, "a non-IDR I picture with frame_num 0 would read as IDR");

  // The fields follow the standard's order. Those for the bottom-field POC, redundant pictures and
  // deblocking are left out because VariantPps switches them off; the two must stay in step.
  BitWriter out;
  out.Ue(0);  // first_mb_in_slice
  out.Ue(sliceTypeCode);
  out.Ue(0);  // pic_parameter_set_id
  out.Put(variantFrameNum, kVariantFrameNumBits);
  if (idr) out.Ue(idrPicId);
  out.Put(poc % (1u << kVariantPocBits), kVariantPocBits);
  if (type == kB) out.Put(directSpatial, 1);
  // No override is needed, as VariantPps already defaults to one reference per list.
  if (type != kI) out.Put(0, 1);  // num_ref_idx_active_override_flag
  if (type != kI) out.Put(0, 1);  // ref_pic_list_modification_flag_l0
  if (type == kB) out.Put(0, 1);  // ref_pic_list_modification_flag_l1
  if (nal.refIdc() != 0) {
    if (idr) {
      out.Put(noOutputOfPrior, 1);
      out.Put(longTerm, 1);
    } else {
      out.Put(0, 1);  // adaptive_ref_pic_marking_mode_flag
    }
  }
  // An initial QP of 23 with a delta of 5 gives 28, which is written here as 2.
  out.Se(qp - 26);
  // CAVLC slice data has no alignment of its own, so it may start at a different bit offset than
  // in the source.
  CopyBits(out, nal.rbsp, dataStart, stop);
  const Bytes rbsp = FinishRbsp(out);

  pic->sliceType = type;
  pic->qp = qp;
  pic->payload.clear();
  // The header byte is kept, and with it the unit type and reference level. Shifted data can form
  // new start code patterns, so the payload is escaped afresh.
  AppendNal(pic->payload, nal.header, rbsp);
  return true;
}

void AppendRecord(Bytes& out, const Picture& pic, const VariantOptions& options) {
  // Indexed by SliceType, so the order must stay P, B, I.
  static constexpr uint16_t kFrameType[3] = {FRAME_TYPE_P, FRAME_TYPE_B, FRAME_TYPE_I};
  FrameHeader h = MakeBuiltFrameHeader(kFrameType[pic.sliceType], options.encoderFlags,
                                       uint32_t(pic.payload.size()));
  h.qp = int8_t(pic.qp);
  h.lfIdc = options.lfIdc;
  AppendFrameRecord(out, h, pic.payload.data(), pic.payload.size());
}

}  // namespace

// Converts all pictures first and groups them afterwards. Failures in the first loop leave *out
// empty; a group with too many B pictures leaves it partly filled, so its content counts only when
// the result is true.
bool ConvertToVariant(const uint8_t* data, size_t size, VariantStream* out, std::string* error,
                      const VariantOptions& options) {
  *out = VariantStream{};
  std::optional<Sps> sps;
  std::optional<Pps> pps;
  Timeline timeline;
  std::vector<Picture> pictures;
  for (const Nal& nal : SplitAnnexB(data, size)) {
    switch (nal.type()) {
      case 7: {
        Sps s;
        if (!ParseSps(nal.rbsp, &s, error)) return false;
        // The output has one size and one SPS for the whole stream.
        if (sps && (sps->width != s.width || sps->height != s.height))
          return Fail(error, "the picture size changes");
        sps = std::move(s);
        break;
      }
      case 8: {
        Pps p;
        if (!ParsePps(nal.rbsp, &p, error)) return false;
        pps = p;
        break;
      }
      case 1:
      case 5: {
        // Only the latest SPS and PPS are kept, and the PPS must refer to that SPS.
        if (!sps || !pps || pps->spsId != sps->id)
          return Fail(error, "slice before its parameter sets");
        Picture pic;
        if (!ConvertSlice(nal, *sps, *pps, timeline, &pic, error)) return false;
        pictures.push_back(std::move(pic));
        break;
      }
      case 2:
      case 3:
      case 4:
        return Fail(error, "data partitioning is not supported");
      default:
        break;  // SEI, delimiters, end of sequence: not carried
    }
  }
  if (!sps || pictures.empty()) return Fail(error, "no pictures");
  // Also ensures that the first group begins with an anchor. Later groups do so because the inner
  // loop below takes every B picture in a row.
  if (pictures.front().sliceType != kI)
    return Fail(error, "the stream does not start with an I picture");

  out->width = sps->width;
  out->height = sps->height;
  out->pictures = uint32_t(pictures.size());
  // 0x67 and 0x68 are NAL types 7 and 8 with nal_ref_idc 3.
  AppendNal(out->standardForm, 0x67, sps->rewritten);
  AppendNal(out->standardForm, 0x68, VariantPps());
  // Pictures I P B B P become the groups I, P B B and P, with bFrames 0, 2 and 0.
  for (size_t i = 0; i < pictures.size();) {
    VariantGroup g;
    AppendRecord(g.records, pictures[i], options);
    const bool intra = pictures[i].sliceType == kI;
    size_t j = i + 1;
    while (j < pictures.size() && pictures[j].sliceType == kB)
      AppendRecord(g.records, pictures[j++], options);
    g.bFrames = uint32_t(j - i - 1);
    if (g.bFrames > 2) return Fail(error, "more than two B pictures after an anchor");
    g.groupMode = g.bFrames == 0 ? (intra ? GROUP_MODE_KEY : GROUP_MODE_ANCHOR)
                                 : (g.bFrames == 1 ? GROUP_MODE_ANCHOR_1B : GROUP_MODE_ANCHOR_2B);
    for (size_t k = i; k < j; ++k) {
      const Bytes& p = pictures[k].payload;
      out->standardForm.insert(out->standardForm.end(), p.begin(), p.end());
    }
    out->groups.push_back(std::move(g));
    i = j;
  }
  return true;
}

std::vector<std::string> ListVariantFixtures(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  // With the error code overload, a directory that can't be opened gives an empty list instead of
  // an exception.
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
    if (entry.path().extension() == ".264") names.push_back(entry.path().stem().string());
  // Directory iteration has no defined order, so sorting keeps the list the same between runs.
  std::sort(names.begin(), names.end());
  return names;
}

bool LoadVariantFixture(const std::string& dir, const std::string& name, VariantStream* stream,
                        std::vector<std::string>* frameMd5s, std::string* error) {
  std::ifstream in(dir + "/" + name + ".264", std::ios::binary);
  if (!in) return Fail(error, "cannot read " + name + ".264");
  const Bytes data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Conversion comes before the MD5 file is opened, so *frameMd5s is unchanged if it fails.
  if (!ConvertToVariant(data.data(), data.size(), stream, error)) return false;
  std::ifstream md5(dir + "/" + name + ".md5");
  if (!md5) return Fail(error, "cannot read " + name + ".md5");
  frameMd5s->clear();
  // Blank lines are dropped. The number of sums isn't compared with the number of pictures here.
  for (std::string line; std::getline(md5, line);)
    if (!line.empty()) frameMd5s->push_back(line);
  return true;
}

}  // namespace nqmvr::test
