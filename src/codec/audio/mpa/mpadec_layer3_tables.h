// Constant tables of Layer III (ISO/IEC 11172-3 and 13818-3).
#pragma once
#include <cstdint>

#include "codec/audio/mpa/mpadec_context.h"

namespace nqmvr {

struct Layer3PairTable {
  int32_t offset;  // into kLayer3Codes, -1 for the tables that code only zeros
  int32_t size;    // values per dimension
  int32_t linbits;
};

extern const uint32_t kLayer3Codes[1394];
extern const Layer3PairTable kLayer3PairTables[32];
extern const int32_t kLayer3Count1AOffset;

// Scale-factor band starts by sample-rate index (44.1, 48, 32, 22.05, 24,
// 16 kHz): 22 long bands and 13 short bands (in lines of one window).
inline constexpr int16_t kLongBands[6][23] = {
    {0, 4, 8, 12, 16, 20, 24, 30, 36, 44, 52, 62, 74, 90, 110, 134, 162, 196, 238, 288, 342, 418, 576},
    {0, 4, 8, 12, 16, 20, 24, 30, 36, 42, 50, 60, 72, 88, 106, 128, 156, 190, 230, 276, 330, 384, 576},
    {0, 4, 8, 12, 16, 20, 24, 30, 36, 44, 54, 66, 82, 102, 126, 156, 194, 240, 296, 364, 448, 550, 576},
    {0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 116, 140, 168, 200, 238, 284, 336, 396, 464, 522, 576},
    {0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 114, 136, 162, 194, 232, 278, 332, 394, 464, 540, 576},
    {0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 116, 140, 168, 200, 238, 284, 336, 396, 464, 522, 576},
};
inline constexpr int16_t kShortBands[6][14] = {
    {0, 4, 8, 12, 16, 22, 30, 40, 52, 66, 84, 106, 136, 192},
    {0, 4, 8, 12, 16, 22, 28, 38, 50, 64, 80, 100, 126, 192},
    {0, 4, 8, 12, 16, 22, 30, 42, 58, 78, 104, 138, 180, 192},
    {0, 4, 8, 12, 18, 24, 32, 42, 56, 74, 100, 132, 174, 192},
    {0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 136, 180, 192},
    {0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 134, 174, 192},
};

inline constexpr uint8_t kPretab[22] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 3, 3, 3, 2, 0};

// MPEG-1 scale-factor lengths by scalefac_compress.
inline constexpr uint8_t kSlen1[16] = {0, 0, 0, 0, 3, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4};
inline constexpr uint8_t kSlen2[16] = {0, 1, 2, 3, 0, 1, 2, 3, 1, 2, 3, 1, 2, 3, 2, 3};

// MPEG-2 values per scale-factor partition: [partition kind][long, short,
// mixed][partition]. Kinds 0-2 for normal channels, 3-5 for the
// intensity-coded right channel.
inline constexpr uint8_t kLsfPartitions[6][3][4] = {
    {{6, 5, 5, 5}, {9, 9, 9, 9}, {6, 9, 9, 9}},
    {{6, 5, 7, 3}, {9, 9, 12, 6}, {6, 9, 12, 6}},
    {{11, 10, 0, 0}, {18, 18, 0, 0}, {15, 18, 0, 0}},
    {{7, 7, 7, 0}, {12, 12, 12, 0}, {6, 15, 12, 0}},
    {{6, 6, 6, 3}, {12, 9, 9, 6}, {6, 12, 9, 6}},
    {{8, 8, 5, 0}, {15, 12, 9, 0}, {6, 18, 9, 0}},
};

// |q|^(4/3) with the sign of q for q from -kLayer3Pow43Max to
// kLayer3Pow43Max (the largest value a pair can code: 15 + 2^13 - 1),
// centred on q = 0. Filled by MPADEC_layer3_init.
inline constexpr int32_t kLayer3Pow43Max = 8206;
extern float gLayer3Pow43Signed[2 * kLayer3Pow43Max + 1];

// A requantised line: the table value times the scale. The sign goes on with
// the table's value (-(a s) is (-a) s exactly), and a lookup leaves no branch
// on the random signs.
inline float MPADEC_layer3_requantize(int32_t q, float scale) {
  q = q > kLayer3Pow43Max ? kLayer3Pow43Max : q;
  q = q < -kLayer3Pow43Max ? -kLayer3Pow43Max : q;
  return gLayer3Pow43Signed[kLayer3Pow43Max + q] * scale;
}

// The requantisation scale of each long band (bandStart: the 23 band
// starts, the last at line 576) and the band line `line` lies in.
struct Layer3BandScales {
  const int16_t* bandStart;
  const float* bandScale;
  int band = 0;
  float scale = 0.0f;
  int bandEnd = 0;  // first line past the current band
  // Moves to the band of `line` (at or after the current one).
  void seek(int line) {
    if (line < bandEnd) return;
    while (bandStart[band + 1] <= line) ++band;
    scale = bandScale[band];
    bandEnd = bandStart[band + 1];
  }
};

// Huffman decoding over the reader; the decoders are built at creation.
void MPADEC_layer3_build_huffman();
// The (x, y) pairs of lines from..to (even) by table `table` (0-31), with
// linbits and signs applied. With scales, each line is also requantised
// into xr by the scale of its band.
void MPADEC_layer3_read_pairs(MsbBitReader* bits, int table, int32_t* is, int from, int to,
                              Layer3BandScales* scales, float* xr);
// Count1 quadruples (table 0 = A, 1 = B) from `line` while bits remain
// before `end` and the quadruple ends by line 576; answers the next line.
// scales and xr as for the pairs.
int MPADEC_layer3_read_quads(MsbBitReader* bits, int table, int32_t* is, int line, uint32_t end,
                             Layer3BandScales* scales, float* xr);

}  // namespace nqmvr
