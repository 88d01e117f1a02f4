/*
 * Expands compact lists of code words into direct lookup tables at compile time, so that a decoder
 * can index a table with the next few bits and get the value and code length in one step. The
 * coefficient lists hold only the code words; the event each one stands for follows from its
 * position and the longest-level tables. Those same limits also serve the run and level queries at
 * run time. The scans and default matrices are plain data.
 */
#include "codec/mpeg4/vlc_tables.h"

using std::size_t;

#include <array>
#include <cstddef>

namespace nqmvr::mpeg4 {

namespace {

// Longest level by run, for last 0 and last 1.
constexpr int8_t kInterLmax0[27] = {12, 6, 4, 3, 3, 3, 3, 2, 2, 2, 2, 1, 1, 1, 1, 1, 1, 1,
                                    1,  1, 1, 1, 1, 1, 1, 1, 1};
// The two inter tables sum to 58 and 44 levels, which together account for the 102 inter code
// words. Changing one entry here would shift the meaning of every later code.
constexpr int8_t kInterLmax1[41] = {3, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
// The intra sums are 67 and 35, again 102 in total.
constexpr int8_t kIntraLmax0[15] = {27, 10, 5, 4, 3, 3, 3, 3, 2, 2, 1, 1, 1, 1, 1};
constexpr int8_t kIntraLmax1[21] = {8, 3, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
// Longest run by level (index level - 1).
constexpr int8_t kInterRmax0[6] = {26, 10, 6, 2, 1, 1};
// These lists stop where the longest run becomes 0. Inter level 3 with last 1 exists only at run
// 0, so the 0 returned past the end is the right answer.
constexpr int8_t kInterRmax1[2] = {40, 1};
// Each list must agree with its longest-level table: level 2 reaches run 9 here because
// kIntraLmax0[9] is the last entry of at least 2.
constexpr int8_t kIntraRmax0[10] = {14, 9, 7, 3, 2, 1, 1, 1, 1, 1};
constexpr int8_t kIntraRmax1[3] = {20, 6, 1};

// Tests for a negative index before the cast, which would otherwise turn it into a huge unsigned
// number. Level 0 arrives here as index -1 and yields 0.
template <size_t N>
constexpr int32_t At(const int8_t (&t)[N], int32_t i) {
  return i >= 0 && size_t(i) < N ? t[i] : 0;
}

// A result of 0 means that no event has this run, and BuildTcoef uses that to end its run loop:
// intra with last 0 stops at run 15.
constexpr int32_t Lmax(bool intra, int32_t last, int32_t run) {
  if (intra) return last ? At(kIntraLmax1, run) : At(kIntraLmax0, run);
  return last ? At(kInterLmax1, run) : At(kInterLmax0, run);
}

}  // namespace

int32_t mpeg4_lmax(bool intra, int32_t last, int32_t run) { return Lmax(intra, last, run); }

// A 0 can mean either that the longest run is 0 or that the level is not in the table, so it does
// not prove that an event exists.
int32_t mpeg4_rmax(bool intra, int32_t last, int32_t level) {
  if (intra) return last ? At(kIntraRmax1, level - 1) : At(kIntraRmax0, level - 1);
  return last ? At(kInterRmax1, level - 1) : At(kInterRmax0, level - 1);
}

// Code words in event order: last 0 then last 1, runs ascending, levels
// 1 to the longest level of each run (sign bit not included).
constexpr CodeWord kTcoefInterCodes[102] = {
    // last 0, run 0
    {0x2, 2}, {0xf, 4}, {0x15, 6}, {0x17, 7}, {0x1f, 8}, {0x25, 9}, {0x24, 9}, {0x21, 10},
    {0x20, 10}, {0x7, 11}, {0x6, 11}, {0x20, 11},
    // run 1
    {0x6, 3}, {0x14, 6}, {0x1e, 8}, {0xf, 10}, {0x21, 11}, {0x50, 12},
    // run 2
    {0xe, 4}, {0x1d, 8}, {0xe, 10}, {0x51, 12},
    // runs 3 to 6
    {0xd, 5}, {0x23, 9}, {0xd, 10}, {0xc, 5}, {0x22, 9}, {0x52, 12}, {0xb, 5}, {0xc, 10},
    {0x53, 12}, {0x13, 6}, {0xb, 10}, {0x54, 12},
    // runs 7 to 10
    {0x12, 6}, {0xa, 10}, {0x11, 6}, {0x9, 10}, {0x10, 6}, {0x8, 10}, {0x16, 7}, {0x55, 12},
    // runs 11 to 26
    {0x15, 7}, {0x14, 7}, {0x1c, 8}, {0x1b, 8}, {0x21, 9}, {0x20, 9}, {0x1f, 9}, {0x1e, 9},
    {0x1d, 9}, {0x1c, 9}, {0x1b, 9}, {0x1a, 9}, {0x22, 11}, {0x23, 11}, {0x56, 12}, {0x57, 12},
    // last 1, run 0 and 1
    {0x7, 4}, {0x19, 9}, {0x5, 11}, {0xf, 6}, {0x4, 11},
    // runs 2 to 40
    {0xe, 6}, {0xd, 6}, {0xc, 6}, {0x13, 7}, {0x12, 7}, {0x11, 7}, {0x10, 7}, {0x1a, 8},
    {0x19, 8}, {0x18, 8}, {0x17, 8}, {0x16, 8}, {0x15, 8}, {0x14, 8}, {0x13, 8}, {0x18, 9},
    {0x17, 9}, {0x16, 9}, {0x15, 9}, {0x14, 9}, {0x13, 9}, {0x12, 9}, {0x11, 9}, {0x7, 10},
    {0x6, 10}, {0x5, 10}, {0x4, 10}, {0x24, 11}, {0x25, 11}, {0x26, 11}, {0x27, 11}, {0x58, 12},
    {0x59, 12}, {0x5a, 12}, {0x5b, 12}, {0x5c, 12}, {0x5d, 12}, {0x5e, 12}, {0x5f, 12},
};

// Same event order as the inter list, but the last 1 codes begin at index 67 instead of 58.
constexpr CodeWord kTcoefIntraCodes[102] = {
    // last 0, run 0
    {0x2, 2}, {0x6, 3}, {0xf, 4}, {0xd, 5}, {0xc, 5}, {0x15, 6}, {0x13, 6}, {0x12, 6},
    {0x17, 7}, {0x1f, 8}, {0x1e, 8}, {0x1d, 8}, {0x25, 9}, {0x24, 9}, {0x23, 9}, {0x21, 9},
    {0x21, 10}, {0x20, 10}, {0xf, 10}, {0xe, 10}, {0x7, 11}, {0x6, 11}, {0x20, 11}, {0x21, 11},
    {0x50, 12}, {0x51, 12}, {0x52, 12},
    // run 1
    {0xe, 4}, {0x14, 6}, {0x16, 7}, {0x1c, 8}, {0x20, 9}, {0x1f, 9}, {0xd, 10}, {0x22, 11},
    {0x53, 12}, {0x55, 12},
    // runs 2 and 3
    {0xb, 5}, {0x15, 7}, {0x1e, 9}, {0xc, 10}, {0x56, 12}, {0x11, 6}, {0x1b, 8}, {0x1d, 9},
    {0xb, 10},
    // runs 4 to 7
    {0x10, 6}, {0x22, 9}, {0xa, 10}, {0xd, 6}, {0x1c, 9}, {0x8, 10}, {0x12, 7}, {0x1b, 9},
    {0x54, 12}, {0x14, 7}, {0x1a, 9}, {0x57, 12},
    // runs 8 to 14
    {0x19, 8}, {0x9, 10}, {0x18, 8}, {0x23, 11}, {0x17, 8}, {0x19, 9}, {0x18, 9}, {0x7, 10},
    {0x58, 12},
    // last 1, run 0
    {0x7, 4}, {0xc, 6}, {0x16, 8}, {0x17, 9}, {0x6, 10}, {0x5, 11}, {0x4, 11}, {0x59, 12},
    // run 1, runs 2 to 6
    {0xf, 6}, {0x16, 9}, {0x5, 10}, {0xe, 6}, {0x4, 10}, {0x11, 7}, {0x24, 11}, {0x10, 7},
    {0x25, 11}, {0x13, 7}, {0x5a, 12}, {0x15, 8}, {0x5b, 12},
    // runs 7 to 20
    {0x14, 8}, {0x13, 8}, {0x1a, 8}, {0x15, 9}, {0x14, 9}, {0x13, 9}, {0x12, 9}, {0x11, 9},
    {0x26, 11}, {0x27, 11}, {0x5c, 12}, {0x5d, 12}, {0x5e, 12}, {0x5f, 12},
};

namespace {

// Seven bits, 0000011, which fill entries 96 to 127 of the 12-bit tables.
constexpr CodeWord kTcoefEscapeCode = {0x3, 7};

// Places the code at the top of the index and repeats the entry for every value of the bits below
// it. Code 0011 in a 6-bit table starts at 12 and fills 12 to 15. Codes must not be prefixes of
// one another, or a later one would overwrite an earlier one. A code that ran past the table would
// fail to compile, since the tables are constant expressions.
template <size_t N>
constexpr void Fill(std::array<VlcEntry, N>& t, uint32_t bits, uint32_t code, uint32_t len,
                    int16_t value) {
  uint32_t first = code << (bits - len);
  for (uint32_t i = 0; i < (1u << (bits - len)); ++i) t[first + i] = VlcEntry{value, uint8_t(len)};
}

// Starts from zeroed entries, so any index that no code reaches keeps len 0 and reads as invalid.
constexpr std::array<TcoefEntry, 1 << kTcoefBits> BuildTcoef(const CodeWord (&codes)[102],
                                                              bool intra) {
  std::array<TcoefEntry, 1 << kTcoefBits> t{};
  size_t k = 0;
  for (int32_t last = 0; last < 2; ++last)
    for (int32_t run = 0; Lmax(intra, last, run) > 0; ++run)
      for (int32_t level = 1; level <= Lmax(intra, last, run); ++level) {
        // The counter runs on across last, run and level, so the loop order must match the lists
        // exactly. The first inter code, 10, fills 2048 to 3071 with run 0, level 1.
        const CodeWord c = codes[k++];
        uint32_t first = uint32_t(c.code) << (kTcoefBits - c.len);
        for (uint32_t i = 0; i < (1u << (kTcoefBits - c.len)); ++i)
          t[first + i] = TcoefEntry{c.len, uint8_t(last), uint8_t(run), uint8_t(level)};
      }
  // Written with level 0, which no real event has, so the escape cannot be mistaken for one.
  uint32_t first = uint32_t(kTcoefEscapeCode.code) << (kTcoefBits - kTcoefEscapeCode.len);
  for (uint32_t i = 0; i < (1u << (kTcoefBits - kTcoefEscapeCode.len)); ++i)
    t[first + i] = TcoefEntry{kTcoefEscapeCode.len, 0, 0, 0};
  return t;
}


// Unlike the coefficient lists, each code carries its value, so the order of these lists does not
// matter. The value is signed to hold -1.
struct TypedCode {
  uint16_t code;
  uint8_t len;
  int16_t value;
};

// The table width is given by the caller and the list length is deduced. The width must be at
// least the longest code of the list.
template <size_t Bits, size_t N>
constexpr std::array<VlcEntry, 1 << Bits> Build(const TypedCode (&codes)[N]) {
  std::array<VlcEntry, 1 << Bits> t{};
  for (const TypedCode& c : codes) Fill(t, Bits, c.code, c.len, c.value);
  return t;
}

// type * 4 + cbpc; -1 is the stuffing code.
constexpr TypedCode kMcbpcICodes[] = {
    {0x1, 1, 12}, {0x1, 3, 13}, {0x2, 3, 14}, {0x3, 3, 15}, {0x1, 4, 16},
    {0x1, 6, 17}, {0x2, 6, 18}, {0x3, 6, 19}, {0x1, 9, -1},
};
// Value 13, for example, is type 3 with cbpc 1. The longest codes have 9 bits, which sets the
// width of the lookup.
constexpr TypedCode kMcbpcPCodes[] = {
    {0x1, 1, 0},  {0x3, 4, 1},  {0x2, 4, 2},  {0x5, 6, 3},  {0x3, 3, 4},  {0x7, 7, 5},
    {0x6, 7, 6},  {0x5, 9, 7},  {0x2, 3, 8},  {0x5, 7, 9},  {0x4, 7, 10}, {0x5, 8, 11},
    {0x3, 5, 12}, {0x4, 8, 13}, {0x3, 8, 14}, {0x3, 7, 15}, {0x4, 6, 16}, {0x4, 9, 17},
    {0x3, 9, 18}, {0x2, 9, 19}, {0x1, 9, -1},
};
// Value 15 has the shortest code, just two bits, since it marks all four luma blocks of an intra
// macroblock as coded. In the standard, inter macroblocks use the complement, 15 minus the value.
constexpr TypedCode kCbpyCodes[] = {
    {0x3, 4, 0},  {0x5, 5, 1},  {0x4, 5, 2},  {0x9, 4, 3},   {0x3, 5, 4},  {0x7, 4, 5},
    {0x2, 6, 6},  {0xb, 4, 7},  {0x2, 5, 8},  {0x3, 6, 9},   {0x5, 4, 10}, {0xa, 4, 11},
    {0x4, 4, 12}, {0x8, 4, 13}, {0x6, 4, 14}, {0x3, 2, 15},
};
// motion_code magnitudes 0 to 32.
constexpr TypedCode kMvdCodes[] = {
    {0x1, 1, 0},   {0x1, 2, 1},   {0x1, 3, 2},   {0x1, 4, 3},   {0x3, 6, 4},   {0x5, 7, 5},
    {0x4, 7, 6},   {0x3, 7, 7},   {0xb, 9, 8},   {0xa, 9, 9},   {0x9, 9, 10},  {0x11, 10, 11},
    {0x10, 10, 12}, {0xf, 10, 13}, {0xe, 10, 14}, {0xd, 10, 15}, {0xc, 10, 16}, {0xb, 10, 17},
    {0xa, 10, 18}, {0x9, 10, 19}, {0x8, 10, 20}, {0x7, 10, 21}, {0x6, 10, 22}, {0x5, 10, 23},
    {0x4, 10, 24}, {0x7, 11, 25}, {0x6, 11, 26}, {0x5, 11, 27}, {0x4, 11, 28}, {0x3, 11, 29},
    {0x2, 11, 30}, {0x3, 12, 31}, {0x2, 12, 32},
};


}  // namespace

// The extern declarations in the header give these constexpr tables external linkage; without them
// each would be private to this translation unit. Being constant-initialised, they are ready
// before any dynamic initialiser runs.
constexpr std::array<TcoefEntry, 1 << kTcoefBits> kTcoefIntra = BuildTcoef(kTcoefIntraCodes, true);
constexpr std::array<TcoefEntry, 1 << kTcoefBits> kTcoefInter = BuildTcoef(kTcoefInterCodes, false);
constexpr std::array<VlcEntry, 1 << kMcbpcBits> kMcbpcI = Build<kMcbpcBits>(kMcbpcICodes);
constexpr std::array<VlcEntry, 1 << kMcbpcBits> kMcbpcP = Build<kMcbpcBits>(kMcbpcPCodes);
constexpr std::array<VlcEntry, 1 << kCbpyBits> kCbpy = Build<kCbpyBits>(kCbpyCodes);
constexpr std::array<VlcEntry, 1 << kMvdBits> kMvd = Build<kMvdBits>(kMvdCodes);

// Maps a scan position to a raster position, row * 8 + column: entry 3 of the zigzag is 16, the
// first column of the third row. Each scan must hold every position exactly once, or coefficients
// would collide.
const uint8_t kScans[3][64] = {
    {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
     41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
     30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63},
    {0,  1,  2,  3,  8,  9,  16, 17, 10, 11, 4,  5,  6,  7,  15, 14, 13, 12, 19, 18, 24, 25,
     32, 33, 26, 27, 20, 21, 22, 23, 28, 29, 30, 31, 34, 35, 40, 41, 48, 49, 42, 43, 36, 37,
     38, 39, 44, 45, 46, 47, 50, 51, 56, 57, 58, 59, 52, 53, 54, 55, 60, 61, 62, 63},
    {0,  8,  16, 24, 1,  9,  2,  10, 17, 25, 32, 40, 48, 56, 57, 49, 41, 33, 26, 18, 3,  11,
     4,  12, 19, 27, 34, 42, 50, 58, 35, 43, 51, 59, 20, 28, 5,  13, 6,  14, 21, 29, 36, 44,
     52, 60, 37, 45, 53, 61, 22, 30, 7,  15, 23, 31, 38, 46, 54, 62, 39, 47, 55, 63},
};

// Stored in raster order, unlike matrices in the stream, which arrive in zigzag order and are
// reordered as they are read.
const uint8_t kDefaultIntraMatrix[64] = {
    8,  17, 18, 19, 21, 23, 25, 27, 17, 18, 19, 21, 23, 25, 27, 28, 20, 21, 22, 23, 24, 26,
    28, 30, 21, 22, 23, 24, 26, 28, 30, 32, 22, 23, 24, 26, 28, 30, 32, 35, 23, 24, 26, 28,
    30, 32, 35, 38, 25, 26, 28, 30, 32, 35, 38, 41, 27, 28, 30, 32, 35, 38, 41, 45,
};
// Also in raster order. Here entry 0 is used as given, because the inter setter does not override
// it.
const uint8_t kDefaultInterMatrix[64] = {
    16, 17, 18, 19, 20, 21, 22, 23, 17, 18, 19, 20, 21, 22, 23, 24, 18, 19, 20, 21, 22, 23,
    24, 25, 19, 20, 21, 22, 23, 24, 26, 27, 20, 21, 22, 23, 25, 26, 27, 28, 21, 22, 23, 24,
    26, 27, 28, 30, 22, 23, 24, 26, 27, 28, 30, 31, 23, 24, 25, 27, 28, 30, 31, 33,
};

}  // namespace nqmvr::mpeg4
