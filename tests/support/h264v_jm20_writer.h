// Writes syntax "20" pictures for decoder B (no public tool makes them):
// codewords of z zeros, a 1 and z info bits; skip runs; mode pairs found by
// inverting the rank tables; run-level codes (long codes included) along the
// scan the decoder will use; vector differences; the watermark parity of
// the chroma AC levels. The caller describes each macroblock in raster
// order; a picture is then wrapped in its FrameHeader and the records of one
// group are put back to back.
//
//   Jm20Stream s(32, 32);
//   Jm20PictureWriter w(&s, PIC_I, 0, -8);
//   w.Intra16x16(0, residual);  ... one call per macroblock
//   Bytes group = Jm20Record(FRAME_TYPE_I, 0, -8, 1, w.Finish());
#pragma once
#include <cstdint>
#include <vector>

#include "common/frame_records.h"
#include "support/bit_writer.h"

namespace nqmvr::test {

using Jm20Bytes = std::vector<uint8_t>;

using Jm20BitWriter = BitWriter;

enum class Jm20Code { kInter, kIntra, kChromaDc };

// The codeword (z, info) of a (level, run) pair; false when the code can't
// carry it (a run beyond the code's range, level 0).
bool Jm20RunLevelCodeword(Jm20Code code, int32_t level, int32_t run, int32_t* z, uint32_t* info);

// One macroblock's coefficients in the decoder's layout: sixteen 4x4 luma
// blocks (or four 8x8 blocks) at 0, Cb blocks at 256, Cr at 320; index
// 4 * column + row (8 * column + row). cbp -1: derived from the levels.
struct Jm20Residual {
  int16_t c[384] = {};
  int32_t cbp = -1;
};

// Sets the parity of the chroma AC levels so that the macroblock carries
// the four watermark bytes (each nibble is the exclusive-or of the indices of
// a block's odd levels).
void Jm20SetWatermark(Jm20Residual* r, const uint8_t bytes[4]);

// What the writer must know across pictures: the size and the intra modes
// the decoder keeps (I pictures see the modes left by earlier pictures).
class Jm20Stream {
 public:
  Jm20Stream(int32_t width, int32_t height) : width_(width), height_(height), modes_(size_t(width / 4) * size_t(height / 4), 0) {}
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }

 private:
  friend class Jm20PictureWriter;
  int32_t width_, height_;
  std::vector<int8_t> modes_;
};

inline constexpr int32_t JM20_PIC_P = 0;
inline constexpr int32_t JM20_PIC_B = 1;
inline constexpr int32_t JM20_PIC_I = 2;

class Jm20PictureWriter {
 public:
  // flags: the FrameHeader's encoder flags (bit 3 selects the 8x8 forms);
  // qp: the frame QP (it picks the double scan of intra blocks).
  Jm20PictureWriter(Jm20Stream* stream, int32_t picType, uint32_t flags, int32_t qp);

  // P or B macroblock skipped by the run.
  void Skip();
  // mode: 0 DC, 1 horizontal, 2 vertical, 3 plane.
  void Intra16x16(int32_t mode, const Jm20Residual& r);
  // Wanted modes of the sixteen 4x4 blocks in raster order (0 DC, 2
  // vertical, 4 horizontal, or any mode the rank tables offer there).
  void Intra4x4(const int8_t modes[16], const Jm20Residual& r);
  // Modes of the four 8x8 blocks in raster order (flags bit 3).
  void Intra8x8(const int8_t modes[4], const Jm20Residual& r);
  // P macroblock with one vector difference; codedType 0..4.
  void InterP(int32_t mvdx, int32_t mvdy, const Jm20Residual& r, int32_t codedType = 0);
  // B macroblock coded as direct (type 0) with a residual.
  void BDirect(const Jm20Residual& r);
  // B 16x16: dir 0 forward, 1 backward, 2 both (differences in that order).
  void BInter(int32_t dir, int32_t fdx, int32_t fdy, int32_t bdx, int32_t bdy, const Jm20Residual& r);
  // Raw codewords where a test wants a broken or unusual stream.
  Jm20BitWriter& bits() { return bw_; }

  // False when a wanted mode or level could not be coded.
  bool ok() const { return ok_; }
  Jm20Bytes Finish();

 private:
  void StartCoded(uint32_t codedType);
  void Advance();
  void WriteResidual(const Jm20Residual& r, bool intra, int32_t mbType);
  void WriteScan(Jm20Code code, const int16_t* block, const uint8_t* scan, int32_t first,
                 int32_t count);
  int8_t& Mode(int32_t bx, int32_t by, int32_t pitch);
  int32_t ModeAt(int32_t bx, int32_t by, int32_t pitch);
  bool PairCode(int32_t up0, int32_t left0, int32_t m0, int32_t up1, int32_t m1, uint32_t* k);

  Jm20Stream* stream_;
  int32_t picType_;
  uint32_t flags_;
  int32_t qp_;
  int32_t mbX_ = 0, mbY_ = 0;
  int32_t pendingSkips_ = 0;
  bool ok_ = true;
  Jm20BitWriter bw_;
};

// A FrameHeader (encoder version 7) and the payload behind it.
Jm20Bytes Jm20Record(uint16_t frameType, uint32_t flags, int8_t qp, int8_t lfIdc,
                     const Jm20Bytes& payload);

}  // namespace nqmvr::test
