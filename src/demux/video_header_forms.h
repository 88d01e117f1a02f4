// The forms of the video header readers as data: one row per parser for the
// VOL reader, the SPS reader, the H.264 classification and the slice-header
// reader, and the shared algorithms that take a row. The entry points of
// video_header_readers.h (and the elementary-stream parsers' readers) are
// thin wrappers that pick a row and write their own outputs.
#pragma once
#include <cstdint>

#include "demux/video_header_readers.h"

namespace nqmvr {

enum class VolStart : uint8_t {
  kSearch,  // first 00 00 01 2x from the data start; more than 11 bytes in all and 8 behind it
  kAtData,  // the caller found the start code at data
};
enum class VolRate : uint8_t {
  kNotRead,
  kRoundedFloat,     // R / F + 0.9 in floating point, truncated; 0 without a fixed rate
  kIntegerDivision,  // R / F in unsigned division; 25 without a fixed rate
};
enum class VolSizeCheck : uint8_t {
  kRange32To2048,  // 32 <= width, height <= 2048
  kMultipleOf4,    // no range, multiples of 4
};

struct VolForm {
  VolStart start;
  bool vbvGuard;  // vbv_parameters need i + 17 + (b + 5) / 8 <= length
  VolRate rate;
  VolSizeCheck sizeCheck;
  bool sizeCorrections;  // 800x608, 176x128, 1920x1088
};

inline constexpr VolForm kVolFormRtp = {.start = VolStart::kSearch, .vbvGuard = true,
                                        .rate = VolRate::kRoundedFloat,
                                        .sizeCheck = VolSizeCheck::kRange32To2048, .sizeCorrections = true};
inline constexpr VolForm kVolFormTs = {.start = VolStart::kSearch, .vbvGuard = true,
                                       .rate = VolRate::kRoundedFloat,
                                       .sizeCheck = VolSizeCheck::kRange32To2048, .sizeCorrections = false};
inline constexpr VolForm kVolFormPs = {.start = VolStart::kAtData, .vbvGuard = false,
                                       .rate = VolRate::kNotRead,
                                       .sizeCheck = VolSizeCheck::kRange32To2048, .sizeCorrections = false};
inline constexpr VolForm kVolFormEs = {.start = VolStart::kAtData, .vbvGuard = false,
                                       .rate = VolRate::kIntegerDivision,
                                       .sizeCheck = VolSizeCheck::kMultipleOf4, .sizeCorrections = false};

enum class SpsRate : uint8_t {
  kNotRead,          // the form stops before the VUI
  kFloat,            // time_scale / (2 x num_units_in_tick), floating point, truncated
  kIntegerDivision,  // the same in unsigned 32-bit division
};
enum class SpsVuiTail : uint8_t {
  kCheckFlags,  // the HRD, pic_struct and restriction flags must all be 0
  kNotRead,     // accepted right after the timing information
};

struct SpsForm {
  uint32_t ueZeroLimit;      // leading zeros counted by ue(v); 0: no limit
  bool refuseReservedBits;   // reserved_zero_4bits must be 0
  bool fullCodes;            // sps id and bit depths as full ue(v) codes, not single bits
  bool anyPocType;           // types 0, 1 and 2; else one bit that must be 1 (type 0)
  bool sizeCorrections;      // 800x608, 176x128, 1920x1088, before the field doubling
  bool refuseMbAdaptive;     // mb_adaptive_frame_field_flag must be 0
  bool readsVui;             // else accepted after frame_mbs_only_flag
  SpsRate rate;
  uint32_t rateWithoutTiming;  // no VUI, or a VUI without timing information
  SpsVuiTail vuiTail;
};

inline constexpr SpsForm kSpsFormRtp = {
    .ueZeroLimit = 16, .refuseReservedBits = true, .fullCodes = false, .anyPocType = false,
    .sizeCorrections = true, .refuseMbAdaptive = true, .readsVui = true, .rate = SpsRate::kFloat,
    .rateWithoutTiming = 0, .vuiTail = SpsVuiTail::kCheckFlags};
inline constexpr SpsForm kSpsFormTs = {
    .ueZeroLimit = 16, .refuseReservedBits = true, .fullCodes = false, .anyPocType = false,
    .sizeCorrections = true, .refuseMbAdaptive = true, .readsVui = true, .rate = SpsRate::kFloat,
    .rateWithoutTiming = 0, .vuiTail = SpsVuiTail::kNotRead};
inline constexpr SpsForm kSpsFormPs = {
    .ueZeroLimit = 0, .refuseReservedBits = false, .fullCodes = true, .anyPocType = true,
    .sizeCorrections = false, .refuseMbAdaptive = false, .readsVui = false, .rate = SpsRate::kNotRead,
    .rateWithoutTiming = 0, .vuiTail = SpsVuiTail::kNotRead};
inline constexpr SpsForm kSpsFormEs = {
    .ueZeroLimit = 16, .refuseReservedBits = true, .fullCodes = false, .anyPocType = false,
    .sizeCorrections = true, .refuseMbAdaptive = true, .readsVui = true, .rate = SpsRate::kIntegerDivision,
    .rateWithoutTiming = 25, .vuiTail = SpsVuiTail::kCheckFlags};

struct H264ClassifyForm {
  bool skipsDelimiter;  // an access-unit delimiter is stepped over; else it is "other"
  bool (*readSps)(const uint8_t* data, uint32_t length, VideoHeaderInfo* info);
};

struct SliceForm {
  uint32_t ueZeroLimit;
  bool halfLsb256IsOne;  // pic_order_cnt_lsb / 2 of 256 counts as 1
};
inline constexpr SliceForm kSliceFormRtp = {.ueZeroLimit = 16, .halfLsb256IsOne = false};
inline constexpr SliceForm kSliceFormTs = {.ueZeroLimit = 16, .halfLsb256IsOne = true};

// What the VOL reader found. The rate is set (rateRead) once the reader has
// passed the timing fields, whether or not it then accepts.
struct VolFields {
  uint32_t width = 0, height = 0;
  uint32_t rate = 0;
  bool rateRead = false;
  uint32_t lowDelay = 1;
};
// data/length: the whole range the form is given (kAtData: starting with the
// start code). True when the form accepts.
bool ReadVolForm(const VolForm& form, const uint8_t* data, uint32_t length, VolFields* out);

// What the SPS reader found, with the fields it reached before it accepted
// or refused (sizeRead: width and height; interlacedRead; rateRead).
struct SpsFields {
  uint32_t width = 0, height = 0, interlaced = 0, rate = 0;
  bool sizeRead = false, interlacedRead = false, rateRead = false;
};
// data/length: from the 4-byte start code of the SPS unit.
bool ReadSpsForm(const SpsForm& form, const uint8_t* data, uint32_t length, SpsFields* out);

FrameKind ClassifyMpeg4(const uint8_t* data, uint32_t length, VideoHeaderInfo* info,
                        bool (*readVol)(const uint8_t*, uint32_t, VideoHeaderInfo*),
                        uint32_t* gotSequenceHeader);
FrameKind ClassifyH264(const H264ClassifyForm& form, const uint8_t* data, uint32_t length,
                       VideoHeaderInfo* info, uint32_t* gotSequenceHeader);
int32_t ReadSliceHeaderForm(const SliceForm& form, const uint8_t* data, uint32_t length,
                            uint32_t interlaced);

// Unsigned Exp-Golomb code that stops counting zeros at zeroLimit and then
// takes the next bit as the one bit (zeroLimit 0: no limit).
struct MsbBitReader;
uint32_t ReadUeLimited(MsbBitReader& br, uint32_t zeroLimit);

}  // namespace nqmvr
