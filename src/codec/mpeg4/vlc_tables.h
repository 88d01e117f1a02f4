// Variable-length code tables of MPEG-4 visual (ISO/IEC 14496-2 Annex B)
// as direct lookup tables, the scans and the default quantisation matrices.
#pragma once
#include <array>
#include <cstdint>

namespace nqmvr::mpeg4 {

// A decoded short code: `len` bits (0 = no valid code), value `value`.
struct VlcEntry {
  int16_t value;
  uint8_t len;
};

// Transform-coefficient events: lookup by the next 12 bits. The sign bit
// follows the `len` code bits. An escape entry has kTcoefEscape set.
struct TcoefEntry {
  uint8_t len;  // 0: invalid code
  uint8_t last;
  uint8_t run;
  uint8_t level;  // 0 with len 7: the escape code
};
inline constexpr uint32_t kTcoefBits = 12;
extern const std::array<TcoefEntry, 1 << kTcoefBits> kTcoefIntra;
extern const std::array<TcoefEntry, 1 << kTcoefBits> kTcoefInter;

// The longest level of a (last, run) event and the longest run of a
// (last, level) event, 0 outside the table.
int32_t mpeg4_lmax(bool intra, int32_t last, int32_t run);
int32_t mpeg4_rmax(bool intra, int32_t last, int32_t level);

// MCBPC of I-VOPs and P-VOPs by the next 9 bits: value = type * 4 + cbpc,
// -1 stuffing, len 0 invalid.
inline constexpr uint32_t kMcbpcBits = 9;
extern const std::array<VlcEntry, 1 << kMcbpcBits> kMcbpcI;
extern const std::array<VlcEntry, 1 << kMcbpcBits> kMcbpcP;
// CBPY by the next 6 bits (intra value).
inline constexpr uint32_t kCbpyBits = 6;
extern const std::array<VlcEntry, 1 << kCbpyBits> kCbpy;
// motion_code magnitude by the next 12 bits (the sign bit follows).
inline constexpr uint32_t kMvdBits = 12;
extern const std::array<VlcEntry, 1 << kMvdBits> kMvd;

// Scans: 0 zigzag, 1 alternate horizontal, 2 alternate vertical.
extern const uint8_t kScans[3][64];
extern const uint8_t kDefaultIntraMatrix[64];
extern const uint8_t kDefaultInterMatrix[64];

// The code lists the lookups are built from (for their own tests).
struct CodeWord {
  uint16_t code;
  uint8_t len;
};
extern const CodeWord kTcoefIntraCodes[102];
extern const CodeWord kTcoefInterCodes[102];

}  // namespace nqmvr::mpeg4
