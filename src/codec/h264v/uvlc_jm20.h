// Codewords of syntax "20": every element is z zero bits, a 1 and z info
// bits. Run-level codes of the coefficients, the scans they walk, and the
// rank tables of the intra mode pairs.
#pragma once
#include <array>
#include <cstdint>

#include "codec/h264v/h264dec_context.h"

namespace nqmvr::h264v {

struct CodeInfo {
  int32_t z;      // leading zeros (at most kMaxCodeZeros)
  uint32_t info;  // the z bits after the marker
};

// Runs of zeros longer than this are cut: the bit after them is taken as
// the marker, so a corrupt stream can't build values beyond 32 bits.
inline constexpr int32_t kMaxCodeZeros = 30;

CodeInfo H264_readCodeInfo(MsbBitReader* br);

// One coefficient codeword: level 0 is the end of block.
struct RunLevel {
  int32_t level;  // signed; may exceed 16 bits for corrupt long codes
  int32_t run;
};

enum class RunLevelCode { kInter, kIntra, kChromaDc };

// The (level, run) pair of a codeword (z, info) in one of the three codes.
RunLevel H264_runLevelFromCode(RunLevelCode code, CodeInfo ci);

RunLevel H264_readRunLevelInter(MsbBitReader* br);
RunLevel H264_readRunLevelIntra(MsbBitReader* br);
RunLevel H264_readRunLevelChromaDc(MsbBitReader* br);

// Short part of a run-level code: for z = 1..zLimit the magnitudes and runs
// indexed by info / 2; longer codewords follow the long-code formula
// level = base[run] + (info >> (runBits + 1)) + 2^(z - runBits - 1) + bias,
// run = (info >> 1) mod 2^runBits.
struct RunLevelCodeTable {
  int32_t zLimit;
  const uint8_t (*pairs)[8][2];  // [z - 1][info / 2] = {level, run}
  int32_t runBits;
  const uint8_t* base;
  int32_t bias;
};
const RunLevelCodeTable& H264_runLevelTable(RunLevelCode code);

// Scans: coefficient indices (4 * column + row, 8 * column + row for 8x8).
extern const uint8_t kJm20Zigzag4x4[16];
extern const uint8_t kJm20DoubleScan4x4[16];  // halves at 0 and 8
extern const std::array<std::array<uint8_t, 16>, 4> kJm20Zigzag8x8Sub;  // sub-scan k: zig-zag k, k + 4, ...
extern const uint8_t kJm20DoubleScan8x8[4][16];

// Mode-pair codeword k (0..35) -> ranks {r0, r1}.
extern const uint8_t kJm20ModePairs[36][2];
inline constexpr uint32_t kJm20ModePairCount = 36;
// Modes in rank order for the upper mode U and left mode L, each -1 (outside
// the picture) or 0..5: [U + 1][L + 1][rank].
extern const int8_t kJm20ModeOrder[7][7][6];

// A stored neighbour mode as it enters the order table. Entries left by
// pictures of the other syntax (up to 8) have no place in it and count as 0.
inline int32_t H264_JM20_storedMode(int8_t mode) { return mode < 0 || mode > 5 ? 0 : mode; }

}  // namespace nqmvr::h264v
