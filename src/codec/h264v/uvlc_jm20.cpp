// Codeword reading, run-level codes, scans and mode-pair tables of syntax
// "20".
#include "codec/h264v/uvlc_jm20.h"

#include <array>

#include "common/bit_reader.h"

namespace nqmvr::h264v {

namespace {

// {level, run} by [z - 1][info / 2].
constexpr uint8_t kInterPairs[4][8][2] = {
    {{1, 0}},
    {{1, 1}, {1, 2}},
    {{2, 0}, {1, 3}, {1, 4}, {1, 5}},
    {{3, 0}, {2, 1}, {2, 2}, {1, 6}, {1, 7}, {1, 8}, {1, 9}, {4, 0}},
};
// Row z - 1 has 2^(z - 1) usable entries, since info has z bits and its lowest one is the sign;
// the zero-filled rest of a row is out of reach.
constexpr uint8_t kIntraPairs[4][8][2] = {
    {{1, 0}},
    {{1, 1}, {2, 0}},
    {{1, 2}, {3, 0}, {4, 0}, {5, 0}},
    {{1, 3}, {1, 4}, {2, 1}, {3, 1}, {6, 0}, {7, 0}, {8, 0}, {9, 0}},
};
constexpr uint8_t kChromaDcPairs[2][8][2] = {
    {{1, 0}},
    {{2, 0}, {1, 1}},
};
// Largest magnitude the short table holds for each run, so long codes continue right after it: run
// 0 ends at 4 in kInterPairs, and the first long code (z = 5) gives 4 + 0 + 2^0 = 5. Changing a
// pair table means changing its base too.
constexpr uint8_t kInterBase[16] = {4, 2, 2, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0};
constexpr uint8_t kIntraBase[8] = {9, 3, 1, 1, 1, 0, 0, 0};
constexpr uint8_t kChromaDcBase[4] = {2, 1, 0, 0};

// Indexed by the RunLevelCode value, so the rows must keep the enum's order. The intra bias is -1
// because its first long code, z = 5 with 3 run bits, already adds 2^1: run 0 starts at 9 + 2 - 1
// = 10.
constexpr RunLevelCodeTable kTables[3] = {
    {4, kInterPairs, 4, kInterBase, 0},
    {4, kIntraPairs, 3, kIntraBase, -1},
    {2, kChromaDcPairs, 2, kChromaDcBase, 0},
};

// The 8x8 frame zig-zag as coefficient indices (8 * column + row): along
// each anti-diagonal, odd ones from the top right, even ones from the
// bottom left.
constexpr std::array<uint8_t, 64> MakeZigzag8x8() {
  std::array<uint8_t, 64> z{};
  int n = 0;
  for (int s = 0; s < 15; ++s) {
    // Past the main diagonal the column starts at s - 7, which keeps the row s - x at 7 or less.
    int lo = s < 8 ? 0 : s - 7;
    int hi = s < 8 ? s : 7;
    for (int i = 0; i <= hi - lo; ++i) {
      int x = (s & 1) ? hi - i : lo + i;
      int y = s - x;
      z[n++] = uint8_t(8 * x + y);
    }
  }
  return z;
}

constexpr std::array<std::array<uint8_t, 16>, 4> MakeZigzag8x8Sub() {
  constexpr auto zz = MakeZigzag8x8();
  std::array<std::array<uint8_t, 16>, 4> sub{};
  for (int k = 0; k < 4; ++k)
    for (int i = 0; i < 16; ++i) sub[k][i] = zz[k + 4 * i];
  return sub;
}

}  // namespace

CodeInfo H264_readCodeInfo(MsbBitReader* br) {
  const uint32_t w = br->peek32();
  // The test also keeps zero away from __builtin_clz, whose result is undefined there. Bits 00101
  // give z = 2, len = 5 and info = 5 & 3 = 1.
  if (w & 0xFF800000u) {  // z up to 8: the whole codeword lies in the window
    const int32_t z = __builtin_clz(w);
    const uint32_t len = 2 * uint32_t(z) + 1;
    br->skip(len);
    return {z, (w >> (32 - len)) & ((1u << z) - 1)};
  }
  int32_t z = 0;
  while (z < kMaxCodeZeros && br->read_bit() == 0) ++z;
  // Below the limit the loop has already consumed the 1 that ended it; at the limit it stops
  // before reading that bit.
  if (z == kMaxCodeZeros) br->skip(1);  // the marker, whatever it is
  uint32_t info = 0;
  // Collects the info bits in pieces of at most 16, high part first: 30 bits come as 16 and then
  // 14.
  for (int32_t left = z; left > 0;) {
    const int32_t n = left > 16 ? 16 : left;
    info = (info << n) | br->read(uint32_t(n));
    left -= n;
  }
  return {z, info};
}

const RunLevelCodeTable& H264_runLevelTable(RunLevelCode code) { return kTables[int(code)]; }

RunLevel H264_runLevelFromCode(RunLevelCode code, CodeInfo ci) {
  // The one-bit codeword is the only one that yields level 0; every other magnitude is at least 1.
  if (ci.z == 0) return {0, 0};
  const RunLevelCodeTable& t = kTables[int(code)];
  int64_t magnitude;
  int32_t run;
  if (ci.z <= t.zLimit) {
    const uint8_t* p = t.pairs[ci.z - 1][ci.info >> 1];
    magnitude = p[0];
    run = p[1];
  } else {
    // From the lowest bit up, info holds the sign, the run and the magnitude's offset. Inter z =
    // 6, info = 43 (101011): run = 21 & 15 = 5, magnitude = 1 + 1 + 2 = 4, sign bit set, so level
    // -4.
    run = int32_t((ci.info >> 1) & ((1u << t.runBits) - 1));
    magnitude = int64_t(t.base[run]) + (ci.info >> (t.runBits + 1)) +
                (int64_t(1) << (ci.z - t.runBits - 1)) + t.bias;
  }
  const int64_t level = (ci.info & 1) ? -magnitude : magnitude;
  // Corrupt long codes can exceed every coefficient; keep them in 32 bits.
  return {int32_t(level > INT32_MAX ? INT32_MAX : level < -INT32_MAX ? -INT32_MAX : level), run};
}

RunLevel H264_readRunLevelInter(MsbBitReader* br) {
  return H264_runLevelFromCode(RunLevelCode::kInter, H264_readCodeInfo(br));
}

RunLevel H264_readRunLevelIntra(MsbBitReader* br) {
  return H264_runLevelFromCode(RunLevelCode::kIntra, H264_readCodeInfo(br));
}

RunLevel H264_readRunLevelChromaDc(MsbBitReader* br) {
  return H264_runLevelFromCode(RunLevelCode::kChromaDc, H264_readCodeInfo(br));
}

const uint8_t kJm20Zigzag4x4[16] = {0, 4, 1, 2, 5, 8, 12, 9, 6, 3, 7, 10, 13, 14, 11, 15};

const uint8_t kJm20DoubleScan4x4[16] = {0, 4, 8, 9, 10, 12, 13, 14, 1, 2, 5, 6, 3, 7, 11, 15};

const std::array<std::array<uint8_t, 16>, 4> kJm20Zigzag8x8Sub = MakeZigzag8x8Sub();

// The four rows together visit each of the 64 coefficients exactly once.
const uint8_t kJm20DoubleScan8x8[4][16] = {
    {0, 17, 40, 41, 42, 50, 44, 53, 1, 3, 12, 20, 14, 29, 31, 39},
    {8, 18, 33, 48, 35, 57, 52, 54, 2, 4, 5, 27, 7, 37, 38, 47},
    {16, 25, 26, 56, 36, 58, 59, 61, 9, 11, 6, 28, 15, 30, 45, 55},
    {24, 32, 34, 49, 43, 51, 60, 62, 10, 19, 13, 21, 22, 23, 46, 63},
};

// Ordered by rising r0 + r1, so a low k stands for two modes near the top of their rank order.
const uint8_t kJm20ModePairs[36][2] = {
    {0, 0}, {1, 0}, {0, 1}, {0, 2}, {1, 1}, {2, 0}, {3, 0}, {2, 1}, {1, 2}, {0, 3}, {0, 4}, {1, 3},
    {2, 2}, {3, 1}, {4, 0}, {5, 0}, {4, 1}, {3, 2}, {2, 3}, {1, 4}, {0, 5}, {1, 5}, {2, 4}, {3, 3},
    {4, 2}, {5, 1}, {5, 2}, {4, 3}, {3, 4}, {2, 5}, {3, 5}, {4, 4}, {5, 3}, {5, 4}, {4, 5}, {5, 5},
};

// With both neighbours inside the picture, a row is a permutation of 0..5. With one outside, only
// three modes are listed, and with both outside only mode 0; the zeros after them are padding. U =
// 2, L = 0 selects [3][1], where rank 1 is mode 3.
const int8_t kJm20ModeOrder[7][7][6] = {
    {{0, 0, 0, 0, 0, 0}, {0, 4, 5, 0, 0, 0}, {0, 4, 5, 0, 0, 0}, {0, 4, 5, 0, 0, 0},
     {0, 4, 5, 0, 0, 0}, {4, 0, 5, 0, 0, 0}, {5, 0, 4, 0, 0, 0}},
    {{0, 2, 1, 0, 0, 0}, {0, 4, 1, 3, 5, 2}, {0, 1, 4, 3, 2, 5}, {0, 1, 2, 3, 4, 5},
     {3, 0, 4, 1, 5, 2}, {4, 0, 3, 5, 1, 2}, {5, 4, 0, 3, 1, 2}},
    {{1, 0, 2, 0, 0, 0}, {1, 0, 4, 3, 2, 5}, {1, 0, 2, 4, 3, 5}, {1, 0, 2, 3, 4, 5},
     {3, 1, 0, 4, 2, 5}, {4, 0, 1, 5, 3, 2}, {0, 1, 5, 4, 3, 2}},
    {{2, 0, 1, 0, 0, 0}, {2, 3, 0, 4, 1, 5}, {2, 0, 3, 1, 4, 5}, {2, 1, 0, 3, 4, 5},
     {2, 3, 1, 0, 5, 4}, {2, 4, 0, 3, 5, 1}, {2, 0, 1, 4, 5, 3}},
    {{0, 1, 2, 0, 0, 0}, {3, 0, 4, 2, 1, 5}, {0, 3, 2, 1, 4, 5}, {3, 0, 2, 1, 4, 5},
     {3, 0, 4, 2, 1, 5}, {4, 3, 0, 5, 1, 2}, {5, 3, 0, 4, 1, 2}},
    {{0, 1, 2, 0, 0, 0}, {0, 4, 3, 1, 5, 2}, {0, 4, 1, 3, 2, 5}, {0, 4, 2, 1, 3, 5},
     {4, 0, 3, 5, 1, 2}, {4, 0, 3, 5, 1, 2}, {4, 5, 0, 3, 1, 2}},
    {{0, 1, 2, 0, 0, 0}, {0, 4, 3, 5, 1, 2}, {0, 1, 4, 3, 5, 2}, {0, 1, 3, 2, 4, 5},
     {3, 0, 5, 4, 1, 2}, {4, 0, 5, 3, 1, 2}, {5, 0, 4, 1, 3, 2}},
};

}  // namespace nqmvr::h264v
