#include "demux/video_header_readers.h"

#include <cmath>

#include "common/bit_reader.h"
#include "demux/start_code.h"
#include "demux/video_header_forms.h"

namespace nqmvr {
namespace {

constexpr uint32_t kDefaultRate = 25;

// Sizes that recorders write with the coded height where the shown height
// is meant.
struct SizeCorrection {
  uint32_t width, codedHeight, height;
};
constexpr SizeCorrection kSizeCorrections[] = {{800, 608, 600}, {176, 128, 120}, {1920, 1088, 1080}};

void CorrectSize(uint32_t width, uint32_t* height) {
  for (const SizeCorrection& c : kSizeCorrections)
    if (width == c.width && *height == c.codedHeight) *height = c.height;
}

// Truncates toward zero into 0 .. 0xFFFFFFFF (NaN gives 0).
uint32_t TruncateToU32(double v) {
  if (!(v > 0.0)) return 0;
  if (v >= 4294967295.0) return 0xFFFFFFFFu;
  return uint32_t(v);
}

// H.264 rate from the timing information. The divisor 2 x num_units_in_tick
// is formed in 32 bits; when it is 0 (also when the doubling wraps) the
// rate is the default.
uint32_t SpsTimingRate(SpsRate rule, uint32_t numUnitsInTick, uint32_t timeScale) {
  uint32_t divisor = numUnitsInTick * 2u;
  if (numUnitsInTick == 0 || divisor == 0) return kDefaultRate;
  if (rule == SpsRate::kFloat) return TruncateToU32(double(timeScale) / double(divisor));
  return timeScale / divisor;
}

const H264ClassifyForm kClassifyFormRtp = {false, H264HeaderReader::ReadSps};
const H264ClassifyForm kClassifyFormTs = {true, TsH264HeaderReader::ReadSps};

// Reads a VOL or SPS in `form` into a reader's record; false, the record
// untouched, when the form refuses it.
bool ReadVolInfo(const VolForm& form, const uint8_t* data, uint32_t length, VideoHeaderInfo* info) {
  VolFields f;
  if (!ReadVolForm(form, data, length, &f)) return false;
  info->width = f.width;
  info->height = f.height;
  info->frameRate = f.rate;
  info->bFramesFollow = 1 - f.lowDelay;
  info->interlaced = 0;
  return true;
}

bool ReadSpsInfo(const SpsForm& form, const uint8_t* data, uint32_t length, VideoHeaderInfo* info) {
  SpsFields f;
  if (!ReadSpsForm(form, data, length, &f)) return false;
  info->width = f.width;
  info->height = f.height;
  info->frameRate = f.rate;
  info->interlaced = f.interlaced;
  info->bFramesFollow = 1;
  return true;
}

}  // namespace

uint32_t HeaderBitLength(uint32_t value) { return value ? 32 - uint32_t(__builtin_clz(value)) : 0; }

uint32_t ReadUeLimited(MsbBitReader& br, uint32_t zeroLimit) {
  if (zeroLimit == 0) return br.read_ue();
  uint32_t w = br.peek32();
  uint32_t zeros = w ? uint32_t(__builtin_clz(w)) : 32;
  if (zeros > zeroLimit) zeros = zeroLimit;
  br.skip(zeros + 1);  // at the limit the next bit stands for the one bit
  return ((1u << zeros) - 1) + br.read(zeros);
}

bool ReadVolForm(const VolForm& form, const uint8_t* data, uint32_t length, VolFields* out) {
  *out = VolFields{};
  if (!data) return false;
  uint32_t start = 0;
  if (form.start == VolStart::kSearch) {
    if (length <= 11) return false;
    bool found = false;
    for (uint32_t i = 0; i + 4 <= length; ++i) {
      if (IsStartCode3(data + i) && (data[i + 3] & 0xF0) == 0x20) {
        start = i;
        found = true;
        break;
      }
    }
    if (!found || length - (start + 4) <= 8) return false;
  } else if (length < 4) {
    return false;
  }

  MsbBitReader br(data + start, length - start);
  br.skip(32 + 1 + 8);  // start code, random_accessible_vol, video_object_type_indication
  uint32_t verid = 1;
  if (br.read_bit()) {
    verid = br.read(4);
    br.skip(3);
  }
  if (br.read(4) == 15) br.skip(16);  // par_width, par_height
  const uint64_t bitsBeforeControl = br.pos;
  if (br.read_bit()) {
    br.skip(2);  // chroma_format
    out->lowDelay = br.read_bit();
    if (br.read_bit()) {
      if (form.vbvGuard && uint64_t(start) + 17 + (bitsBeforeControl + 5) / 8 > length) return false;
      br.skip(79);
    }
  }
  uint32_t shape = br.read(2);
  if (shape == 3 && verid != 1) br.skip(4);
  br.skip(1);
  uint32_t resolution = br.read(16);
  br.skip(1);
  uint32_t increment = 0;
  bool fixedRate = br.read_bit() != 0;
  if (fixedRate) {
    uint32_t n = resolution ? HeaderBitLength(resolution - 1) : 0;
    if (n < 2) n = 1;
    increment = br.read(n);
  }
  if (br.overrun()) return false;

  switch (form.rate) {
    case VolRate::kNotRead:
      break;
    case VolRate::kRoundedFloat:
      out->rate = (fixedRate && increment > 0) ? TruncateToU32(double(resolution) / double(increment) + 0.9) : 0;
      out->rateRead = true;
      break;
    case VolRate::kIntegerDivision:
      out->rate = (fixedRate && resolution && increment) ? resolution / increment : kDefaultRate;
      out->rateRead = true;
      break;
  }

  if (shape != 0) return false;
  br.skip(1);
  uint32_t width = br.read(13);
  br.skip(1);
  uint32_t height = br.read(13);
  br.skip(1);
  if (br.overrun()) return false;

  if (form.sizeCheck == VolSizeCheck::kRange32To2048) {
    if (width < 32 || width > 2048 || height < 32 || height > 2048) return false;
  } else if ((width & 3) || (height & 3)) {
    return false;
  }
  if (form.sizeCorrections) CorrectSize(width, &height);
  out->width = width;
  out->height = height;
  return true;
}

bool ReadSpsForm(const SpsForm& form, const uint8_t* data, uint32_t length, SpsFields* out) {
  *out = SpsFields{};
  if (!data || length <= 5) return false;
  MsbBitReader br(data + 5, length - 5);
  const uint32_t lim = form.ueZeroLimit;
  auto ue = [&] { return ReadUeLimited(br, lim); };

  uint32_t profile = br.read(8);
  br.skip(4);  // constraint_set0..3
  uint32_t reserved = br.read(4);
  if (form.refuseReservedBits && reserved != 0) return false;
  br.skip(8);  // level_idc
  if (form.fullCodes) ue(); else br.skip(1);  // seq_parameter_set_id
  if (profile == 100 || profile == 110 || profile == 122 || profile == 144) {
    if (ue() != 1) return false;  // chroma_format_idc
    if (form.fullCodes) {
      if (ue() != 0 || ue() != 0) return false;
    } else if (br.read_bit() != 1 || br.read_bit() != 1) {
      return false;
    }
    if (br.read_bit() != 0) return false;  // qpprime_y_zero_transform_bypass_flag
    if (br.read_bit() != 0) return false;  // seq_scaling_matrix_present_flag
  }
  ue();  // log2_max_frame_num_minus4
  if (form.anyPocType) {
    uint32_t pocType = ue();
    if (pocType == 0) {
      ue();
    } else if (pocType == 1) {
      br.skip(1);
      br.read_se();
      br.read_se();
      uint32_t cycle = ue();
      if (cycle > 15) return false;
      for (uint32_t i = 0; i < cycle; ++i) br.read_se();
    } else if (pocType != 2) {
      return false;
    }
  } else {
    if (br.read_bit() != 1) return false;
    ue();  // log2_max_pic_order_cnt_lsb_minus4
  }
  ue();        // num_ref_frames
  br.skip(1);  // gaps_in_frame_num_value_allowed_flag
  uint64_t width = (uint64_t(ue()) + 1) * 16;
  uint64_t height = (uint64_t(ue()) + 1) * 16;
  if (br.overrun() || width > 0xFFFFFFFFu || height * 2 > 0xFFFFFFFFu) return false;
  out->width = uint32_t(width);
  out->height = uint32_t(height);
  if (form.sizeCorrections) CorrectSize(out->width, &out->height);
  out->sizeRead = true;

  bool frameMbsOnly = br.read_bit() != 0;
  if (br.overrun()) return false;
  out->interlaced = frameMbsOnly ? 0 : 1;
  out->interlacedRead = true;
  if (!frameMbsOnly) {
    out->height *= 2;
    if (br.read_bit() && form.refuseMbAdaptive) return false;
  }
  if (!form.readsVui) return !br.overrun();

  br.skip(1);                        // direct_8x8_inference_flag
  if (br.read_bit()) return false;   // frame_cropping_flag
  bool vui = br.read_bit() != 0;
  if (br.overrun()) return false;
  if (!vui) {
    out->rate = form.rateWithoutTiming;
    out->rateRead = true;
    return true;
  }
  // aspect ratio, overscan, video signal type and chroma location flags
  if (br.read(4) != 0) return false;
  bool timing = br.read_bit() != 0;
  if (timing) {
    uint32_t numUnitsInTick = br.read(32);
    uint32_t timeScale = br.read(32);
    if (br.overrun()) return false;
    out->rate = SpsTimingRate(form.rate, numUnitsInTick, timeScale);
    br.skip(1);  // fixed_frame_rate_flag
  } else {
    if (br.overrun()) return false;
    out->rate = form.rateWithoutTiming;
  }
  out->rateRead = true;
  if (form.vuiTail == SpsVuiTail::kNotRead) return !br.overrun();
  // nal_hrd, vcl_hrd, pic_struct_present and bitstream_restriction flags
  if (br.read(4) != 0) return false;
  return !br.overrun();
}

FrameKind ClassifyMpeg4(const uint8_t* data, uint32_t length, VideoHeaderInfo* info,
                        bool (*readVol)(const uint8_t*, uint32_t, VideoHeaderInfo*),
                        uint32_t* gotSequenceHeader) {
  if (!data || length < 5 || !IsStartCode3(data)) return FRAME_KIND_NONE;
  if (data[3] == 0xB6) {
    static constexpr FrameKind kByCodingType[4] = {FRAME_KIND_I, FRAME_KIND_P, FRAME_KIND_B,
                                                   FRAME_KIND_OTHER};
    return kByCodingType[data[4] >> 6];
  }
  VideoHeaderInfo scratch;
  readVol(data, length, info ? info : &scratch);
  if (gotSequenceHeader) *gotSequenceHeader = 1;
  return FRAME_KIND_I;
}

FrameKind ClassifyH264(const H264ClassifyForm& form, const uint8_t* data, uint32_t length,
                       VideoHeaderInfo* info, uint32_t* gotSequenceHeader) {
  if (!data) return FRAME_KIND_NONE;
  for (;;) {
    if (length < 5 || !IsStartCode4(data)) return FRAME_KIND_NONE;
    switch (data[4] & 0x1F) {
      case 1:
        return (data[4] & 0x60) ? FRAME_KIND_P : FRAME_KIND_B;
      case 5:
        return FRAME_KIND_I;
      case 7: {
        VideoHeaderInfo scratch;
        form.readSps(data, length, info ? info : &scratch);
        if (gotSequenceHeader) *gotSequenceHeader = 1;
        return FRAME_KIND_I;
      }
      case 9: {
        if (!form.skipsDelimiter) return FRAME_KIND_OTHER;
        // The delimiter is 6 bytes, 8 when two zero bytes trail it.
        uint32_t skip = (length > 10 && data[9] == 0 && data[10] == 0) ? 8 : 6;
        if (skip >= length) return FRAME_KIND_NONE;
        data += skip;
        length -= skip;
        continue;
      }
      default:
        return FRAME_KIND_OTHER;
    }
  }
}

int32_t ReadSliceHeaderForm(const SliceForm& form, const uint8_t* data, uint32_t length,
                            uint32_t interlaced) {
  if (!data || length < 5) return -1;
  uint32_t start = data[4] == 9 ? 11 : 5;
  if (length <= start) return -1;
  MsbBitReader br(data + start, length - start);
  br.skip(1);  // first_mb_in_slice
  uint32_t sliceType = ReadUeLimited(br, form.ueZeroLimit);
  if (sliceType >= 5 && sliceType <= 9) sliceType -= 5;
  if (sliceType != 0) return -1;
  br.skip(1 + 11);  // pic_parameter_set_id, frame_num
  if (interlaced && br.read_bit()) br.skip(1);  // field_pic_flag, bottom_field_flag
  uint32_t v = br.read(14) / 2;
  if (br.overrun()) return -1;
  if (form.halfLsb256IsOne && v == 256) v = 1;
  return v > 1 ? 1 : 0;
}

// RTP forms.

bool Mpeg4HeaderReader::ReadVol(const uint8_t* data, uint32_t length, VideoHeaderInfo* info) {
  return ReadVolInfo(kVolFormRtp, data, length, info);
}

FrameKind Mpeg4HeaderReader::Classify(const uint8_t* data, uint32_t length, VideoHeaderInfo* info) {
  return ClassifyMpeg4(data, length, info, ReadVol, nullptr);
}

int32_t Mpeg4HeaderReader::ParseSliceHeader(const uint8_t*, uint32_t, uint32_t) { return 0; }

bool H264HeaderReader::ReadSps(const uint8_t* data, uint32_t length, VideoHeaderInfo* info) {
  return ReadSpsInfo(kSpsFormRtp, data, length, info);
}

FrameKind H264HeaderReader::Classify(const uint8_t* data, uint32_t length, VideoHeaderInfo* info) {
  return ClassifyH264(kClassifyFormRtp, data, length, info, nullptr);
}

int32_t H264HeaderReader::ParseSliceHeader(const uint8_t* data, uint32_t length, uint32_t interlaced) {
  return ReadSliceHeaderForm(kSliceFormRtp, data, length, interlaced);
}

// Transport-stream forms.

bool TsMpeg4HeaderReader::ReadVol(const uint8_t* data, uint32_t length, VideoHeaderInfo* info) {
  return ReadVolInfo(kVolFormTs, data, length, info);
}

FrameKind TsMpeg4HeaderReader::Classify(const uint8_t* data, uint32_t length, VideoHeaderInfo* info,
                                        uint32_t* gotSequenceHeader) {
  return ClassifyMpeg4(data, length, info, ReadVol, gotSequenceHeader);
}

bool TsH264HeaderReader::ReadSps(const uint8_t* data, uint32_t length, VideoHeaderInfo* info) {
  return ReadSpsInfo(kSpsFormTs, data, length, info);
}

FrameKind TsH264HeaderReader::Classify(const uint8_t* data, uint32_t length, VideoHeaderInfo* info,
                                       uint32_t* gotSequenceHeader) {
  return ClassifyH264(kClassifyFormTs, data, length, info, gotSequenceHeader);
}

FrameKind HeaderReaderHolder::Classify(const uint8_t* data, uint32_t length, VideoHeaderInfo* info,
                                       uint32_t* gotSequenceHeader) {
  return reader_ ? reader_->Classify(data, length, info, gotSequenceHeader) : FRAME_KIND_NONE;
}

int32_t ParseSliceHeaderTs(const uint8_t* data, uint32_t length, uint32_t interlaced) {
  return ReadSliceHeaderForm(kSliceFormTs, data, length, interlaced);
}

// Program-stream forms.

int32_t ParseH264Sps(H264SpsSize* out, const uint8_t* data, uint32_t length) {
  if (!out) return 0;
  *out = H264SpsSize{};
  SpsFields f;
  if (!ReadSpsForm(kSpsFormPs, data, length, &f)) return 0;
  out->width = f.width;
  out->height = f.height;
  out->interlaced = f.interlaced;
  return 1;
}

int32_t GetH264SliceType(const uint8_t* data, uint32_t length) {
  if (!data || length <= 5) return -1;
  MsbBitReader br(data + 5, length - 5);
  ReadUeLimited(br, kSpsFormPs.ueZeroLimit);  // first_mb_in_slice
  uint32_t sliceType = ReadUeLimited(br, kSpsFormPs.ueZeroLimit);
  if (br.overrun()) return -1;
  switch (sliceType) {
    case 0:
    case 5:
      return 1;
    case 1:
    case 6:
      return 0;
    case 2:
    case 7:
      return 3;
    default:
      return -1;
  }
}

int32_t ParseMpeg4Vol(Mpeg4VolSize* out, const uint8_t* data, uint32_t length) {
  if (!out) return 0;
  *out = Mpeg4VolSize{};
  VolFields f;
  if (!ReadVolForm(kVolFormPs, data, length, &f)) return 0;
  out->width = f.width;
  out->height = f.height;
  return 1;
}

}  // namespace nqmvr
