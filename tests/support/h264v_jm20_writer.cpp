// Syntax "20" picture writer for decoder B's tests.
#include "support/h264v_jm20_writer.h"

#include <cstring>

#include "support/frame_record.h"

namespace nqmvr::test {

namespace {

// The writer's own copy of the syntax's tables, typed by hand rather than
// taken from the decoder, so that a misread cell in the decoder shows up as
// a wrong picture instead of passing both ways.

// Short run-level codes: {level, run} by [z - 1][info / 2].
constexpr int8_t kInterShort[4][8][2] = {
    {{1, 0}},
    {{1, 1}, {1, 2}},
    {{2, 0}, {1, 3}, {1, 4}, {1, 5}},
    {{3, 0}, {2, 1}, {2, 2}, {1, 6}, {1, 7}, {1, 8}, {1, 9}, {4, 0}},
};
// Row z - 1 holds 2^(z - 1) pairs. In the third row, {3, 0} at index 1 means that level 3 with run
// 0 is sent as z = 3, info = 2, plus 1 if negative.
constexpr int8_t kIntraShort[4][8][2] = {
    {{1, 0}},
    {{1, 1}, {2, 0}},
    {{1, 2}, {3, 0}, {4, 0}, {5, 0}},
    {{1, 3}, {1, 4}, {2, 1}, {3, 1}, {6, 0}, {7, 0}, {8, 0}, {9, 0}},
};
constexpr int8_t kChromaDcShort[2][8][2] = {
    {{1, 0}},
    {{2, 0}, {1, 1}},
};
// Long codes: run = (info >> 1) mod 2^runBits,
// level = base[run] + (info >> (runBits + 1)) + 2^(z - runBits - 1) + bias.
constexpr int8_t kInterLongBase[16] = {4, 2, 2, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0};
// Used with a bias of -1. For run 0 the first long level is 10: 10 - 9 + 1 = 2, which gives z = 5,
// just past the short codes.
constexpr int8_t kIntraLongBase[8] = {9, 3, 1, 1, 1, 0, 0, 0};
constexpr int8_t kChromaDcLongBase[4] = {2, 1, 0, 0};

// One coefficient code: short codes up to length zLimit come from a table, longer ones are
// computed from the run, its base level and the bias.
struct CodeShape {
  int32_t zLimit;
  const int8_t (*shortPairs)[8][2];
  int32_t runBits;
  const int8_t* longBase;
  int32_t bias;
};
// Indexed by int(code), so the entries must keep the order of the Jm20Code values.
constexpr CodeShape kShapes[3] = {
    {4, kInterShort, 4, kInterLongBase, 0},
    {4, kIntraShort, 3, kIntraLongBase, -1},
    {2, kChromaDcShort, 2, kChromaDcLongBase, 0},
};

// Scans as coefficient indices (4 * column + row; 8 * column + row).
constexpr uint8_t kZigzag4x4[16] = {0, 4, 1, 2, 5, 8, 12, 9, 6, 3, 7, 10, 13, 14, 11, 15};
// WriteScan sends this as two separate halves of eight positions, each with its own end of block.
constexpr uint8_t kDoubleScan4x4[16] = {0, 4, 8, 9, 10, 12, 13, 14, 1, 2, 5, 6, 3, 7, 11, 15};
// The 8x8 frame zig-zag in raster order (8 * row + column).
constexpr uint8_t kZigzag8x8Raster[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};
constexpr uint8_t kDoubleScan8x8[4][16] = {
    {0, 17, 40, 41, 42, 50, 44, 53, 1, 3, 12, 20, 14, 29, 31, 39},
    {8, 18, 33, 48, 35, 57, 52, 54, 2, 4, 5, 27, 7, 37, 38, 47},
    {16, 25, 26, 56, 36, 58, 59, 61, 9, 11, 6, 28, 15, 30, 45, 55},
    {24, 32, 34, 49, 43, 51, 60, 62, 10, 19, 13, 21, 22, 23, 46, 63},
};
// Sub-scan k of the 8x8 single scan: zig-zag positions k, k + 4, ... as
// coefficient indices.
uint8_t SubScan8x8(int32_t k, int32_t i) {
  // Converts raster order to column order. For k = 1 and i = 1 the zig-zag position is 5, raster
  // index 2, which is row 0, column 2, so the result is 16.
  const uint8_t r = kZigzag8x8Raster[k + 4 * i];
  return uint8_t(8 * (r % 8) + r / 8);
}

// Mode-pair codeword k -> ranks {r0, r1}.
constexpr int8_t kModePairs[36][2] = {
    {0, 0}, {1, 0}, {0, 1}, {0, 2}, {1, 1}, {2, 0}, {3, 0}, {2, 1}, {1, 2}, {0, 3}, {0, 4}, {1, 3},
    {2, 2}, {3, 1}, {4, 0}, {5, 0}, {4, 1}, {3, 2}, {2, 3}, {1, 4}, {0, 5}, {1, 5}, {2, 4}, {3, 3},
    {4, 2}, {5, 1}, {5, 2}, {4, 3}, {3, 4}, {2, 5}, {3, 5}, {4, 4}, {5, 3}, {5, 4}, {4, 5}, {5, 5},
};
// Modes in rank order by [U + 1][L + 1].
constexpr int8_t kModeOrder[7][7][6] = {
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

// Coded block pattern by me(v) code number: intra 4x4 column, inter column.
constexpr uint8_t kCbpOfCode[2][48] = {
    {47, 31, 15, 0, 23, 27, 29, 30, 7, 11, 13, 14, 39, 43, 45, 46, 16, 3, 5, 10, 12, 19, 21, 26,
     28, 35, 37, 42, 44, 1, 2, 4, 8, 17, 18, 20, 24, 6, 9, 22, 25, 32, 33, 34, 36, 40, 38, 41},
    {0, 16, 1, 2, 4, 8, 32, 3, 5, 10, 12, 15, 47, 7, 11, 13, 14, 6, 9, 31, 35, 37, 42, 44,
     33, 34, 36, 40, 39, 43, 45, 46, 17, 18, 20, 24, 19, 21, 26, 28, 23, 27, 29, 30, 22, 25, 38, 41},
};

// A stored neighbour mode outside 0..5 (left by the other syntax) enters
// the order table as 0, as the decoder treats it.
int32_t StoredMode(int8_t mode) { return mode < 0 || mode > 5 ? 0 : mode; }

// Selects 8x8 luma blocks. It changes the coefficient layout, the scans and the number of stored
// modes per macroblock.
constexpr uint32_t FLAG_8X8 = 0x08;
// The first coefficient of each of a plane's four 16-entry blocks.
constexpr uint8_t kChromaDcScan[4] = {0, 16, 32, 48};

// Number, in raster order, of 4x4 block i inside quadrant q. For q = 1 and i = 2 it is 2 + 4 = 6,
// the left block in the second row of the upper right quadrant.
int32_t QuadrantBlock(int32_t q, int32_t i) { return 8 * (q >> 1) + 2 * (q & 1) + 4 * (i >> 1) + (i & 1); }

bool AnyNonZero(const int16_t* c, int32_t from, int32_t to) {
  for (int32_t i = from; i < to; ++i)
    if (c[i]) return true;
  return false;
}

// Builds the coded block pattern from the coefficients: one bit per luma quadrant, then 16 for
// chroma with DC only or 32 once there is any chroma AC. Luma in quadrant 2 with chroma DC gives 4
// + 16 = 20. Luma fills the first 256 entries of c, and eight chroma blocks of 16 follow.
int32_t DerivedCbp(const Jm20Residual& r, bool eightByEight) {
  int32_t cbp = 0;
  for (int32_t q = 0; q < 4; ++q) {
    bool any = false;
    if (eightByEight) {
      any = AnyNonZero(r.c, 64 * q, 64 * q + 64);
    } else {
      for (int32_t i = 0; i < 4; ++i) any |= AnyNonZero(r.c, 16 * QuadrantBlock(q, i), 16 * QuadrantBlock(q, i) + 16);
    }
    if (any) cbp |= 1 << q;
  }
  bool ac = false, dc = false;
  for (int32_t b = 0; b < 8; ++b) {
    const int16_t* blk = r.c + 256 + 16 * b;
    dc |= blk[0] != 0;
    ac |= AnyNonZero(blk, 1, 16);
  }
  // 32 stands for DC and AC together, so the two chroma values are never added.
  return cbp | (ac ? 32 : dc ? 16 : 0);
}

}  // namespace

// Finds the codeword for a level and run, short table first, then the long form. Returns false
// with *z and *info untouched if the level is 0, the run is negative or no code fits. With kInter,
// level -1 and run 3 match index 1 of the third row, so z = 3 and info = 2 | 1 = 3.
bool Jm20RunLevelCodeword(Jm20Code code, int32_t level, int32_t run, int32_t* z, uint32_t* info) {
  if (level == 0 || run < 0) return false;
  const uint32_t sign = level < 0 ? 1 : 0;
  const int32_t magnitude = level < 0 ? -level : level;
  const CodeShape& t = kShapes[int(code)];
  for (int32_t zz = 1; zz <= t.zLimit; ++zz)
    for (int32_t i = 0; i < (1 << (zz - 1)); ++i)
      if (t.shortPairs[zz - 1][i][0] == magnitude && t.shortPairs[zz - 1][i][1] == run) {
        *z = zz;
        *info = uint32_t(2 * i) | sign;
        return true;
      }
  // Long code: magnitude = base[run] + extra + 2^(z - runBits - 1) + bias with
  // extra < 2^(z - runBits - 1).
  if (run >= (1 << t.runBits)) return false;
  // Inverts the long-code formula. For kInter, level 7 and run 0, m is 7 - 4 = 3, so e = 1, z = 4
  // + 1 + 1 = 6 and info = (3 - 2) << 5 = 32. Decoding that gives 4 + 1 + 2 = 7 again.
  const int64_t m = int64_t(magnitude) - t.longBase[run] - t.bias;
  if (m < 1) return false;
  // Finds the highest set bit of m, which fixes the code length; the bits below it travel in info.
  int32_t e = 0;
  while ((m >> (e + 1)) != 0) ++e;
  const int32_t zz = t.runBits + 1 + e;
  // Lengths up to zLimit belong to the short table, so a long code may not use them.
  if (zz <= t.zLimit || zz > 30) return false;
  *z = zz;
  *info = (uint32_t(m - (int64_t(1) << e)) << (t.runBits + 1)) | (uint32_t(run) << 1) | sign;
  return true;
}

// Hides four bits in the AC coefficients of each chroma block, as the XOR of the indices whose
// coefficients are odd. Block 2k takes the low half of bytes[k] and block 2k + 1 the high half.
void Jm20SetWatermark(Jm20Residual* r, const uint8_t bytes[4]) {
  for (int32_t k = 0; k < 4; ++k)
    for (int32_t j = 0; j < 2; ++j) {
      int16_t* blk = r->c + 256 + 16 * (2 * k + j);
      uint32_t have = 0;
      for (uint32_t i = 1; i < 16; ++i)
        if (blk[i] & 1) have ^= i;
      const uint32_t want = j ? uint32_t(bytes[k] >> 4) : uint32_t(bytes[k] & 15);
      // One change is enough: if the XOR is 5 and 3 is wanted, d is 6, and flipping the parity of
      // coefficient 6 gives 5 ^ 6 = 3. Since d is never 0 here, the DC coefficient stays as it
      // was.
      if (const uint32_t d = have ^ want) blk[d] = int16_t(blk[d] + 1);  // flips its parity
    }
}

Jm20PictureWriter::Jm20PictureWriter(Jm20Stream* stream, int32_t picType, uint32_t flags, int32_t qp)
    : stream_(stream), picType_(picType), flags_(flags), qp_(qp) {
  // Every picture but I starts with cleared modes (as many entries as the
  // mode layout holds).
  if (picType_ != JM20_PIC_I) {
    const size_t mbs = size_t(stream_->width_ / 16) * size_t(stream_->height_ / 16);
    const size_t n = (flags_ & FLAG_8X8) ? mbs * 4 : mbs * 16;
    for (size_t i = 0; i < n && i < stream_->modes_.size(); ++i) stream_->modes_[i] = 0;
  }
}

void Jm20PictureWriter::Advance() {
  if (++mbX_ == stream_->width_ / 16) {
    mbX_ = 0;
    ++mbY_;
  }
}

void Jm20PictureWriter::Skip() {
  if (picType_ == JM20_PIC_I) ok_ = false;
  ++pendingSkips_;
  Advance();
}

void Jm20PictureWriter::StartCoded(uint32_t codedType) {
  if (picType_ != JM20_PIC_I) {
    bw_.Ue(uint32_t(pendingSkips_));
    pendingSkips_ = 0;
  }
  bw_.Ue(codedType);
}

// The pitch is the picture width in mode blocks, width / 4 or width / 8. One array serves both
// layouts, so a caller has to use the same pitch throughout a picture.
int8_t& Jm20PictureWriter::Mode(int32_t bx, int32_t by, int32_t pitch) {
  return stream_->modes_[size_t(by) * size_t(pitch) + size_t(bx)];
}

// Returns -1 outside the top or left edge, which selects row or column 0 of kModeOrder.
int32_t Jm20PictureWriter::ModeAt(int32_t bx, int32_t by, int32_t pitch) {
  if (bx < 0 || by < 0) return -1;
  return StoredMode(Mode(bx, by, pitch));
}

// The pair codeword giving mode m0 for the first block and m1 for the second.
bool Jm20PictureWriter::PairCode(int32_t up0, int32_t left0, int32_t m0, int32_t up1, int32_t m1,
                                 uint32_t* k) {
  // Takes the first match, so the zeros that pad the rows for picture edges don't matter. A mode
  // missing from the row gives -1, which matches no pair and makes PairCode fail.
  auto rank = [](int32_t up, int32_t left, int32_t mode) {
    for (int32_t r = 0; r < 6; ++r)
      if (kModeOrder[up + 1][left + 1][r] == mode) return r;
    return -1;
  };
  const int32_t r0 = rank(up0, left0, m0);
  // The first block is the left neighbour of the second, so m0 also indexes the table and must be
  // in 0..5. With all outer neighbours at 2 the order is 2, 1, 0, ...; modes 2 and 1 then have
  // ranks 0 and 1, which is codeword 2.
  const int32_t r1 = rank(up1, m0, m1);
  for (uint32_t i = 0; i < 36; ++i)
    if (kModePairs[i][0] == r0 && kModePairs[i][1] == r1) {
      *k = i;
      return true;
    }
  return false;
}

void Jm20PictureWriter::Intra16x16(int32_t mode, const Jm20Residual& r) {
  static constexpr uint32_t kTypeOfMode[4] = {2, 1, 0, 3};  // DC, H, V, plane -> k mod 4
  // Each picture type numbers its intra types from a different base; plane prediction in a P
  // picture is 6 + 3 = 9.
  const uint32_t base = picType_ == JM20_PIC_I ? 1 : picType_ == JM20_PIC_P ? 6 : 24;
  StartCoded(base + kTypeOfMode[mode & 3]);
  WriteResidual(r, true, 10);
  Advance();
}

void Jm20PictureWriter::Intra4x4(const int8_t modes[16], const Jm20Residual& r) {
  StartCoded(picType_ == JM20_PIC_I ? 0 : picType_ == JM20_PIC_P ? 5 : 23);
  const int32_t pitch = stream_->width_ / 4;
  const int32_t bx0 = 4 * mbX_, by0 = 4 * mbY_;
  // Walks the pairs quadrant by quadrant, two rows in each: i = 1 is at x = 0, y = 1, while i = 2
  // is at x = 2, y = 0.
  for (int32_t i = 0; i < 8; ++i) {
    const int32_t x = 2 * ((i >> 1) & 1);
    const int32_t y = 2 * (i >> 2) + (i & 1);
    const int32_t bx = bx0 + x, by = by0 + y;
    const int32_t m0 = modes[4 * y + x], m1 = modes[4 * y + x + 1];
    uint32_t k = 0;
    if (!PairCode(ModeAt(bx, by - 1, pitch), ModeAt(bx - 1, by, pitch), m0, ModeAt(bx + 1, by - 1, pitch),
                  m1, &k))
      ok_ = false;
    bw_.Ue(k);
    // Stored at once, because later pairs read these modes as their upper and left neighbours.
    Mode(bx, by, pitch) = int8_t(m0);
    Mode(bx + 1, by, pitch) = int8_t(m1);
  }
  WriteResidual(r, true, 9);
  Advance();
}

// Shares its type numbers with Intra4x4, so the picture's flags have to tell them apart. The width
// / 8 pitch matches the four modes per macroblock that the constructor clears under FLAG_8X8.
void Jm20PictureWriter::Intra8x8(const int8_t modes[4], const Jm20Residual& r) {
  StartCoded(picType_ == JM20_PIC_I ? 0 : picType_ == JM20_PIC_P ? 5 : 23);
  const int32_t pitch = stream_->width_ / 8;
  const int32_t bx = 2 * mbX_, by = 2 * mbY_;
  uint32_t j = 0, k = 0;
  if (!PairCode(ModeAt(bx, by - 1, pitch), ModeAt(bx - 1, by, pitch), modes[0], ModeAt(bx + 1, by - 1, pitch),
                modes[1], &j))
    ok_ = false;
  // The upper neighbours are passed straight from the arguments, as the first pair hasn't been
  // stored yet.
  if (!PairCode(modes[0], ModeAt(bx - 1, by + 1, pitch), modes[2], modes[1], modes[3], &k)) ok_ = false;
  bw_.Ue(j);
  bw_.Ue(k);
  Mode(bx, by, pitch) = modes[0];
  Mode(bx + 1, by, pitch) = modes[1];
  Mode(bx, by + 1, pitch) = modes[2];
  Mode(bx + 1, by + 1, pitch) = modes[3];
  WriteResidual(r, true, 9);
  Advance();
}

// The vector arguments are differences and are written as given; no predictor is computed here.
void Jm20PictureWriter::InterP(int32_t mvdx, int32_t mvdy, const Jm20Residual& r, int32_t codedType) {
  StartCoded(uint32_t(codedType));
  bw_.Se(mvdx);
  bw_.Se(mvdy);
  WriteResidual(r, false, 1 + codedType);
  Advance();
}

void Jm20PictureWriter::BDirect(const Jm20Residual& r) {
  StartCoded(0);
  WriteResidual(r, false, 0);
  Advance();
}

// dir 0 sends only the fdx, fdy pair, 1 only the bdx, bdy pair, and 2 sends both.
void Jm20PictureWriter::BInter(int32_t dir, int32_t fdx, int32_t fdy, int32_t bdx, int32_t bdy,
                               const Jm20Residual& r) {
  StartCoded(uint32_t(1 + dir));
  if (dir != 1) {
    bw_.Se(fdx);
    bw_.Se(fdy);
  }
  if (dir != 0) {
    bw_.Se(bdx);
    bw_.Se(bdy);
  }
  WriteResidual(r, false, 1);
  Advance();
}

// Sends each non-zero coefficient with the number of zeros since the previous one. Non-zero values
// at positions 0 and 3 get runs 0 and 2. Counting starts afresh at `first`, so the second half of
// a double scan doesn't depend on the first.
void Jm20PictureWriter::WriteScan(Jm20Code code, const int16_t* block, const uint8_t* scan, int32_t first,
                                  int32_t count) {
  int32_t prev = first - 1;
  for (int32_t p = first; p < first + count; ++p) {
    const int16_t v = block[scan[p]];
    if (!v) continue;
    int32_t z = 0;
    uint32_t info = 0;
    // A pair without a codeword clears ok_ and writing goes on, so the bits are of use only while
    // ok_ holds.
    if (!Jm20RunLevelCodeword(code, v, p - prev - 1, &z, &info)) ok_ = false;
    bw_.Code(z, info);
    prev = p;
  }
  bw_.Code(0, 0);  // end of block
}

// A cbp of 0 or more in the residual is used as given, even if it disagrees with the coefficients;
// a negative one is derived. The pattern is sent as its position in the column, so a cbp of 0 is
// code 3 for intra and code 0 for inter.
void Jm20PictureWriter::WriteResidual(const Jm20Residual& r, bool intra, int32_t mbType) {
  const bool eight = (flags_ & FLAG_8X8) != 0;
  const int32_t cbp = r.cbp >= 0 ? r.cbp : DerivedCbp(r, eight);
  const uint8_t* column = kCbpOfCode[intra ? 0 : 1];
  uint32_t code = 0;
  while (code < 48 && column[code] != cbp) ++code;
  if (code == 48) ok_ = false;
  bw_.Ue(code);
  // An empty pattern ends the macroblock here, without a QP delta.
  if (cbp == 0) return;
  // The delta is 0 each time, so qp_ holds for the whole picture and the scan choice below can
  // rely on it.
  bw_.Se(0);  // mb_qp_delta
  for (int32_t q = 0; q < 4; ++q) {
    if (!(cbp & (1 << q))) continue;
    if (eight) {
      const int16_t* blk = r.c + 64 * q;
      for (int32_t s = 0; s < 4; ++s) {
        // Intra4x4 and Intra8x8 pass mbType 9. Below QP 24 they use the double scan with the intra
        // codes; everything else uses the single scan with the inter codes.
        if (mbType == 9 && qp_ < 24) {
          WriteScan(Jm20Code::kIntra, blk, kDoubleScan8x8[s], 0, 8);
          WriteScan(Jm20Code::kIntra, blk, kDoubleScan8x8[s], 8, 8);
        } else {
          uint8_t sub[16];
          for (int32_t i = 0; i < 16; ++i) sub[i] = SubScan8x8(s, i);
          WriteScan(Jm20Code::kInter, blk, sub, 0, 16);
        }
      }
    } else {
      for (int32_t i = 0; i < 4; ++i) {
        const int16_t* blk = r.c + 16 * QuadrantBlock(q, i);
        if (mbType == 9 && qp_ <= 23) {
          WriteScan(Jm20Code::kIntra, blk, kDoubleScan4x4, 0, 8);
          WriteScan(Jm20Code::kIntra, blk, kDoubleScan4x4, 8, 8);
        } else {
          WriteScan(Jm20Code::kInter, blk, kZigzag4x4, 0, 16);
        }
      }
    }
  }
  // Patterns of both 16 and 32 send the DC values of the two planes first. AC follows only for 32
  // and starts at scan position 1, since position 0 has already been sent.
  if (cbp >= 16)
    for (int32_t plane = 0; plane < 2; ++plane)
      WriteScan(Jm20Code::kChromaDc, r.c + 256 + 64 * plane, kChromaDcScan, 0, 4);
  if (cbp >= 32)
    for (int32_t b = 0; b < 8; ++b) WriteScan(Jm20Code::kInter, r.c + 256 + 16 * b, kZigzag4x4, 1, 15);
}

// Skips after the last coded macroblock are written as a final count. Unlike in StartCoded, a
// count of 0 is left out.
Jm20Bytes Jm20PictureWriter::Finish() {
  if (pendingSkips_ > 0) bw_.Ue(uint32_t(pendingSkips_));
  pendingSkips_ = 0;
  return bw_.Bytes();
}

// Wraps one finished payload in a single record, with the header's size taken from the payload.
Jm20Bytes Jm20Record(uint16_t frameType, uint32_t flags, int8_t qp, int8_t lfIdc, const Jm20Bytes& payload) {
  FrameHeader h = MakeBuiltFrameHeader(frameType, flags, uint32_t(payload.size()));
  h.qp = qp;
  h.lfIdc = lfIdc;
  Jm20Bytes out;
  AppendFrameRecord(out, h, payload.data(), payload.size());
  return out;
}

}  // namespace nqmvr::test
