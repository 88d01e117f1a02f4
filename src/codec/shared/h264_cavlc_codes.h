// The code lists of the H.264 CAVLC residual code and of the coded block
// pattern (ITU-T H.264 Tables 9-4, 9-5, 9-7 to 9-10), shared by both H.264
// decoders, with small constant lookups built from them. Each decoder builds
// its own large lookup tables from these lists.
#pragma once
#include <array>
#include <cstdint>

namespace nqmvr::h264k::cavlc {

// One code of a list: its length in bits (0: no code) and its value.
struct VlcCode {
  uint8_t length;
  uint16_t code;
};

// Coefficient-token lengths and values, 4 * TotalCoeff + TrailingOnes.
inline constexpr uint8_t kTokenLen[3][68] = {
    {1,  0,  0,  0,  6,  2,  0,  0,  8,  6,  3,  0,  9,  8,  7,  5,  10, 9,  8,  6,  11, 10, 9,
     7,  13, 11, 10, 8,  13, 13, 11, 9,  13, 13, 13, 10, 14, 14, 13, 11, 14, 14, 14, 13, 15, 15,
     14, 14, 15, 15, 15, 14, 16, 15, 15, 15, 16, 16, 16, 15, 16, 16, 16, 16, 16, 16, 16, 16},
    {2,  0,  0,  0,  6,  2,  0,  0,  6,  5,  3,  0,  7,  6,  6,  4,  8,  6,  6,  4,  8,  7,  7,
     5,  9,  8,  8,  6,  11, 9,  9,  6,  11, 11, 11, 7,  12, 11, 11, 9,  12, 12, 12, 11, 12, 12,
     12, 11, 13, 13, 13, 12, 13, 13, 13, 13, 13, 14, 13, 13, 14, 14, 14, 13, 14, 14, 14, 14},
    {4,  0,  0, 0, 6, 4, 0, 0, 6, 5, 4, 0, 6,  5,  5,  4,  7,  5,  5,  4,  7,  5,  5,
     4,  7,  6, 6, 4, 7, 6, 6, 4, 8, 7, 7, 5, 8,  8,  7,  6,  9,  8,  8,  7,  9,  9,
     8,  8,  9, 9, 9, 8, 10, 9, 9, 9, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10},
};
inline constexpr uint8_t kTokenBits[3][68] = {
    {1,  0, 0,  0,  5,  1, 0,  0,  7, 4, 1,  0,  7, 6, 5, 3, 7, 6,  5,  3, 7,  6,  5,
     4,  15, 6, 5,  4,  11, 14, 5, 4, 8, 10, 13, 4, 15, 14, 9, 4, 11, 10, 13, 12, 15, 14,
     9,  12, 11, 10, 13, 8, 15, 1, 9, 12, 11, 14, 13, 8, 7, 10, 9, 12, 4, 6, 5, 8},
    {3, 0, 0,  0,  11, 2, 0,  0,  7,  7, 3,  0,  7,  10, 9,  5,  7, 6, 5,  4, 4,  6,  5,
     6, 7, 6,  5,  8,  15, 6, 5,  4,  11, 14, 13, 4, 15, 10, 9, 4, 11, 14, 13, 12, 8, 10,
     9, 8, 15, 14, 13, 12, 11, 10, 9,  12, 7,  11, 6,  8,  9, 8, 10, 1,  7, 6,  5,  4},
    {15, 0,  0,  0,  15, 14, 0,  0,  11, 15, 13, 0,  8, 12, 14, 12, 15, 10, 11, 11, 11, 8, 9,
     10, 9,  14, 13, 9,  8,  10, 9,  8,  15, 14, 13, 13, 11, 14, 10, 12, 15, 10, 13, 12, 11, 14,
     9,  12, 8,  10, 13, 8,  13, 7,  9,  12, 9,  12, 11, 10, 5,  8,  7,  6,  1,  4,  3,  2},
};

inline constexpr std::array<std::array<VlcCode, 68>, 4> MakeCoeffTokenCodes() {
  std::array<std::array<VlcCode, 68>, 4> out{};
  for (int t = 0; t < 3; ++t)
    for (int i = 0; i < 68; ++i) out[t][i] = {kTokenLen[t][i], kTokenBits[t][i]};
  // nC >= 8: six-bit codes, (TotalCoeff - 1) << 2 | TrailingOnes; 000011
  // for no coefficient.
  out[3][0] = {6, 3};
  for (int tc = 1; tc <= 16; ++tc)
    for (int t1 = 0; t1 <= 3 && t1 <= tc; ++t1)
      out[3][4 * tc + t1] = {6, uint16_t(((tc - 1) << 2) | t1)};
  return out;
}


inline constexpr uint8_t kTzLen[15][16] = {
    {1, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 9},
    {3, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 6, 6, 6, 6},
    {4, 3, 3, 3, 4, 4, 3, 3, 4, 5, 5, 6, 5, 6},
    {5, 3, 4, 4, 3, 3, 3, 4, 3, 4, 5, 5, 5},
    {4, 4, 4, 3, 3, 3, 3, 3, 4, 5, 4, 5},
    {6, 5, 3, 3, 3, 3, 3, 3, 4, 3, 6},
    {6, 5, 3, 3, 3, 2, 3, 4, 3, 6},
    {6, 4, 5, 3, 2, 2, 3, 3, 6},
    {6, 6, 4, 2, 2, 3, 2, 5},
    {5, 5, 3, 2, 2, 2, 4},
    {4, 4, 3, 3, 1, 3},
    {4, 4, 2, 1, 3},
    {3, 3, 1, 2},
    {2, 2, 1},
    {1, 1},
};
inline constexpr uint8_t kTzBits[15][16] = {
    {1, 3, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3, 2, 1},
    {7, 6, 5, 4, 3, 5, 4, 3, 2, 3, 2, 3, 2, 1, 0},
    {5, 7, 6, 5, 4, 3, 4, 3, 2, 3, 2, 1, 1, 0},
    {3, 7, 5, 4, 6, 5, 4, 3, 3, 2, 2, 1, 0},
    {5, 4, 3, 7, 6, 5, 4, 3, 2, 1, 1, 0},
    {1, 1, 7, 6, 5, 4, 3, 2, 1, 1, 0},
    {1, 1, 5, 4, 3, 3, 2, 1, 1, 0},
    {1, 1, 1, 3, 3, 2, 2, 1, 0},
    {1, 0, 1, 3, 2, 1, 1, 1},
    {1, 0, 1, 3, 2, 1, 1},
    {0, 1, 1, 2, 1, 3},
    {0, 1, 1, 1, 1},
    {0, 1, 1, 1},
    {0, 1, 1},
    {0, 1},
};

inline constexpr std::array<std::array<VlcCode, 16>, 15> MakeTotalZerosCodes() {
  std::array<std::array<VlcCode, 16>, 15> out{};
  for (int t = 0; t < 15; ++t)
    for (int i = 0; i < 16; ++i) out[t][i] = {kTzLen[t][i], kTzBits[t][i]};
  return out;
}


// A constant lookup of 2^K entries (length, value) for a short code list:
// the entry of every K-bit prefix is the code it starts with (length 0 when
// none).
template <int K>
struct ShortLookup {
  uint8_t length[1 << K];
  uint8_t value[1 << K];
};
template <int K>
inline constexpr ShortLookup<K> MakeShortLookup(const VlcCode* codes, int count) {
  ShortLookup<K> out{};
  for (int v = 0; v < count; ++v) {
    int n = codes[v].length;
    if (n == 0) continue;
    int first = codes[v].code << (K - n);
    for (int j = 0; j < (1 << (K - n)); ++j) {
      out.length[first + j] = uint8_t(n);
      out.value[first + j] = uint8_t(v);
    }
  }
  return out;
}

// Chroma DC coefficient tokens (nC = -1), 4 * TotalCoeff + TrailingOnes.
inline constexpr VlcCode kChromaDcToken[20] = {
    {2, 1}, {0, 0}, {0, 0}, {0, 0}, {6, 7}, {1, 1}, {0, 0}, {0, 0}, {6, 4}, {6, 6},
    {3, 1}, {0, 0}, {6, 3}, {7, 3}, {7, 2}, {6, 5}, {6, 2}, {8, 3}, {8, 2}, {7, 0}};
inline constexpr auto kChromaDcTokenLookup = MakeShortLookup<8>(kChromaDcToken, 20);

inline constexpr VlcCode kChromaDcTz[3][4] = {
    {{1, 1}, {2, 1}, {3, 1}, {3, 0}}, {{1, 1}, {2, 1}, {2, 0}, {0, 0}}, {{1, 1}, {1, 0}}};
inline constexpr ShortLookup<3> kChromaDcTzLookup[3] = {MakeShortLookup<3>(kChromaDcTz[0], 4),
                                                 MakeShortLookup<3>(kChromaDcTz[1], 3),
                                                 MakeShortLookup<3>(kChromaDcTz[2], 2)};

// run_before for zerosLeft 1..6, and above 6.
inline constexpr VlcCode kRunBefore[7][15] = {
    {{1, 1}, {1, 0}},
    {{1, 1}, {2, 1}, {2, 0}},
    {{2, 3}, {2, 2}, {2, 1}, {2, 0}},
    {{2, 3}, {2, 2}, {2, 1}, {3, 1}, {3, 0}},
    {{2, 3}, {2, 2}, {3, 3}, {3, 2}, {3, 1}, {3, 0}},
    {{2, 3}, {3, 0}, {3, 1}, {3, 3}, {3, 2}, {3, 5}, {3, 4}},
    {{3, 7},
     {3, 6},
     {3, 5},
     {3, 4},
     {3, 3},
     {3, 2},
     {3, 1},
     {4, 1},
     {5, 1},
     {6, 1},
     {7, 1},
     {8, 1},
     {9, 1},
     {10, 1},
     {11, 1}},
};
inline constexpr ShortLookup<3> kRunBeforeLookup[6] = {
    MakeShortLookup<3>(kRunBefore[0], 2), MakeShortLookup<3>(kRunBefore[1], 3),
    MakeShortLookup<3>(kRunBefore[2], 4), MakeShortLookup<3>(kRunBefore[3], 5),
    MakeShortLookup<3>(kRunBefore[4], 6), MakeShortLookup<3>(kRunBefore[5], 7)};

// Coefficient tokens, symbol 4 * TotalCoeff + TrailingOnes, for nC 0-1, 2-3,
// 4-7 and 8 and above; total_zeros for TotalCoeff 1..15 (index t - 1),
// values 0..16 - t; the longest total_zeros code per TotalCoeff; the coded
// block pattern by codeNum ([0] intra 4x4 column, [1] inter column).
inline constexpr std::array<std::array<VlcCode, 68>, 4> kCoeffTokenCodes = MakeCoeffTokenCodes();
inline constexpr std::array<std::array<VlcCode, 16>, 15> kTotalZerosCodes = MakeTotalZerosCodes();
inline constexpr uint8_t kTotalZerosBits[15] = {9, 6, 6, 5, 5, 6, 6, 6, 6, 5, 4, 4, 3, 2, 1};

inline constexpr uint8_t kCbpFromCode[2][48] = {
    {47, 31, 15, 0,  23, 27, 29, 30, 7,  11, 13, 14, 39, 43, 45, 46,
     16, 3,  5,  10, 12, 19, 21, 26, 28, 35, 37, 42, 44, 1,  2,  4,
     8,  17, 18, 20, 24, 6,  9,  22, 25, 32, 33, 34, 36, 40, 38, 41},
    {0,  16, 1,  2,  4,  8,  32, 3,  5,  10, 12, 15, 47, 7,  11, 13,
     14, 6,  9,  31, 35, 37, 42, 44, 33, 34, 36, 40, 39, 43, 45, 46,
     17, 18, 20, 24, 19, 21, 26, 28, 23, 27, 29, 30, 22, 25, 38, 41},
};

}  // namespace nqmvr::h264k::cavlc
