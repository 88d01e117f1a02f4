/*
 * Reads motion vectors and turns them into luma and chroma predictions. A P-VOP vector is the
 * median of neighbouring vectors plus a coded difference, wrapped into the f_code range and
 * clipped near the picture; once stored it becomes a candidate for later blocks. Prediction picks
 * a reference anchor, runs the luma routine for the vector precision and block size, and derives a
 * chroma vector from the luma ones. Averaging calls blend into what curPic already holds, so a
 * plain prediction must come first.
 */
#include "codec/mpeg4/motion.h"

#include "codec/mpeg4/quarter_sample.h"
#include "codec/mpeg4/vlc_tables.h"

namespace nqmvr::mpeg4 {

namespace {

// Holds c between the smaller and larger of a and b: (2, 9, 5) gives 5 and (2, 9, 12) gives 9.
inline int32_t Median(int32_t a, int32_t b, int32_t c) {
  int32_t mx = a > b ? a : b, mn = a < b ? a : b;
  return c > mx ? mx : (c < mn ? mn : c);
}

inline int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// f_code 0 is forbidden: read as 1. Values above 7 cannot be coded.
inline int32_t FcodeOf(int32_t f) { return f < 1 ? 1 : (f > 7 ? 7 : f); }

// Reads a magnitude code, a sign bit, then f - 1 residual bits. With f = 3, code 4 and residual 2
// the magnitude is (3 << 2) + 2 + 1 = 15.
bool ReadComponent(MsbBitReader* r, int32_t f, int32_t* out) {
  VlcEntry e = kMvd[r->peek(kMvdBits)];
  if (!e.len) return false;
  r->skip(e.len);
  int32_t code = e.value;
  // Zero has neither sign nor residual bits, so returning here keeps the reader in step.
  if (code == 0) {
    *out = 0;
    return true;
  }
  const bool negative = r->read_bit();
  int32_t diff = code;
  if (f > 1) diff = ((code - 1) << (f - 1)) + int32_t(r->read(uint32_t(f - 1))) + 1;
  *out = negative ? -diff : diff;
  return true;
}

}  // namespace

// The horizontal component comes first in the stream; if it fails, the vertical one is not read
// and y is left unset.
bool mpeg4_read_mvd(MsbBitReader* r, int32_t fcode, int32_t* x, int32_t* y) {
  const int32_t f = FcodeOf(fcode);
  return ReadComponent(r, f, x) && ReadComponent(r, f, y);
}

// u is 16 luma samples in vector units. A macroblock may lie just outside the picture but no
// further: with 45 columns, column 0 allows -32 to 1440 in half samples. Such blocks read the
// extended borders of the reference.
void mpeg4_clip_mv(Mpeg4Mv* mv, int32_t col, int32_t row, const Mpeg4Context* ctx) {
  const int32_t u = ctx->quarterSample ? 64 : 32;
  mv->x = int16_t(Clamp(mv->x, -(col + 1) * u, (ctx->mbWidth - col) * u));
  mv->y = int16_t(Clamp(mv->y, -(row + 1) * u, (ctx->mbHeight - row) * u));
}

bool mpeg4_decode_mv(Mpeg4Context* ctx, int32_t col, int32_t row, int32_t k, Mpeg4Mv* out,
                     int32_t packetStart) {
  const int32_t mbw = ctx->mbWidth;
  const int32_t n = row * mbw + col;
  const Mpeg4Mv* mvs = ctx->mvCur;
  // Candidate (macroblock offset in columns/rows, block) by block: left,
  // above, above-right; dc/dr 0 means this macroblock.
  struct Cand {
    int32_t dc, dr, blk;
  };
  // Blocks are numbered 0 and 1 on top, 2 and 3 below. Block 3 draws on blocks 2, 0 and 1 of its
  // own macroblock, so those must already be stored in mvCur.
  static constexpr Cand kCands[4][3] = {
      {{-1, 0, 1}, {0, -1, 2}, {1, -1, 2}},
      {{0, 0, 0}, {0, -1, 3}, {1, -1, 2}},
      {{-1, 0, 3}, {0, 0, 0}, {0, 0, 1}},
      {{0, 0, 2}, {0, 0, 0}, {0, 0, 1}},
  };
  int32_t px[3] = {0, 0, 0}, py[3] = {0, 0, 0};
  int32_t available = 0, last = 0;
  for (int32_t i = 0; i < 3; ++i) {
    const Cand& c = kCands[k][i];
    bool ok = true;
    if (c.dc != 0 || c.dr != 0) {
      const int32_t cc = col + c.dc, rr = row + c.dr;
      // A neighbour must lie inside the picture and in the current packet. With 10 columns and a
      // packet starting at 23, macroblock 24 may use 23 on its left but not 14 above.
      ok = cc >= 0 && cc < mbw && rr >= 0 && rr * mbw + cc >= packetStart;
    }
    if (!ok) continue;
    const Mpeg4Mv& v = mvs[4 * (n + c.dr * mbw + c.dc) + c.blk];
    px[i] = v.x, py[i] = v.y;
    ++available;
    last = i;
  }
  int32_t predX = 0, predY = 0;
  // With two candidates the missing one counts as zero, so 6 and 10 give 6. A single candidate is
  // taken as it is, and none gives a zero prediction.
  if (available >= 2) {
    predX = Median(px[0], px[1], px[2]);
    predY = Median(py[0], py[1], py[2]);
  } else if (available == 1) {
    predX = px[last], predY = py[last];
  }
  int32_t dx, dy;
  if (!mpeg4_read_mvd(&ctx->reader, ctx->fcodeForward, &dx, &dy)) return false;
  // For f_code 2 the range is 64: a prediction of 60 plus 10 is 70, which wraps to -58.
  const int32_t range = 32 << (FcodeOf(ctx->fcodeForward) - 1);
  int32_t x = predX + dx, y = predY + dy;
  if (x < -range) x += 2 * range;
  if (x > range - 1) x -= 2 * range;
  if (y < -range) y += 2 * range;
  if (y > range - 1) y -= 2 * range;
  out->x = int16_t(x);
  out->y = int16_t(y);
  // Neighbours later predict from this clipped value, because out points into mvCur in the P-VOP
  // loop.
  mpeg4_clip_mv(out, col, row, ctx);
  return true;
}

// x and y are sample positions in the picture, while v is in half or quarter samples according to
// the context.
void mpeg4_predict_luma(Mpeg4Context* ctx, const uint8_t* ref, int32_t x, int32_t y, int32_t size,
                        Mpeg4Mv v, bool average, int32_t rounding) {
  const Mpeg4RoutineSlots& slots = *ctx->routines;
  uint8_t* dst = ctx->curPic.y;
  const int32_t s = ctx->lumaStride;
  if (ctx->quarterSample) {
    // The scratch rows of the two-pass positions: filterPic's luma plane.
    uint8_t* scratch = ctx->filterPic.y;
    if (size == 16)
      (average ? mpeg4_qpel_avg_16x16 : mpeg4_qpel_16x16)(slots, dst, ref, scratch, x, y, v.x, v.y,
                                                         s, rounding);
    else
      (average ? mpeg4_qpel_avg_8x8 : mpeg4_qpel_8x8)(slots, dst, ref, scratch, x, y, v.x, v.y, s,
                                                     rounding);
    return;
  }
  hpel_fn* f = size == 16 ? (average ? slots.mpeg4_hpel_avg_16x16 : slots.mpeg4_hpel_16x16)
                          : (average ? slots.mpeg4_hpel_avg_8x8 : slots.mpeg4_hpel_8x8);
  f(dst, ref, x, y, v.x, v.y, s, rounding);
}

// Chroma has half the luma resolution, so the vector is halved and fractions settle on half
// samples: 1, 2 and 3 all give 1, while 4 gives 2. Quarter-sample vectors are first halved toward
// zero.
Mpeg4Mv mpeg4_chroma_mv(Mpeg4Mv v, int32_t quarterSample) {
  static constexpr int32_t kT4[4] = {0, 1, 0, 0};
  int32_t cx = v.x, cy = v.y;
  if (quarterSample) cx /= 2, cy /= 2;
  return Mpeg4Mv{int16_t((cx >> 1) + kT4[cx & 3]), int16_t((cy >> 1) + kT4[cy & 3])};
}

// Divides the sum of four vectors by 8, with the table rounding the remainder: 2 gives 0, 3 gives
// 1, 12 gives 1 and 14 gives 2. The shift and mask also suit negative sums, so -1 gives 0.
Mpeg4Mv mpeg4_chroma_mv_of_sum(int32_t sx, int32_t sy) {
  static constexpr int32_t kT16[16] = {0, 0, 0, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 1, 1};
  return Mpeg4Mv{int16_t((sx >> 3) + kT16[sx & 15]), int16_t((sy >> 3) + kT16[sy & 15])};
}

void mpeg4_predict_chroma(Mpeg4Context* ctx, const Mpeg4Picture& ref, int32_t col, int32_t row,
                          Mpeg4Mv c, bool average, int32_t rounding) {
  const Mpeg4RoutineSlots& slots = *ctx->routines;
  hpel_fn* f = average ? slots.mpeg4_hpel_avg_8x8 : slots.mpeg4_hpel_8x8;
  // Each chroma plane has half the luma stride, and both planes share one vector.
  const int32_t cs = ctx->lumaStride / 2;
  f(ctx->curPic.cb, ref.cb, 8 * col, 8 * row, c.x, c.y, cs, rounding);
  f(ctx->curPic.cr, ref.cr, 8 * col, 8 * row, c.x, c.y, cs, rounding);
}

void mpeg4_predict_mb(Mpeg4Context* ctx, const Mpeg4MbInfo* mb, const Mpeg4Mv* mv, int32_t col,
                      int32_t row, int32_t refSelect) {
  // P-VOPs pass 0 for the most recent anchor; the B-VOP loop passes 1 for its forward reference
  // and 0 for its backward one.
  const Mpeg4Picture& ref = refSelect ? ctx->prevAnchor : ctx->lastAnchor;
  const int32_t rnd = ctx->roundingType;
  Mpeg4Mv c;
  if (mb->mbType == MB_INTER4V) {
    int32_t sx = 0, sy = 0;
    for (int32_t k = 0; k < 4; ++k) {
      mpeg4_predict_luma(ctx, ref.y, 16 * col + 8 * (k & 1), 16 * row + 8 * (k >> 1), 8, mv[k],
                         false, rnd);
      // Quarter-sample vectors are halved one by one before the sum.
      sx += ctx->quarterSample ? mv[k].x / 2 : mv[k].x;
      // Halving each vector first matters: four values of 3 sum to 4 here, whereas halving their
      // total would give 6.
      sy += ctx->quarterSample ? mv[k].y / 2 : mv[k].y;
    }
    c = mpeg4_chroma_mv_of_sum(sx, sy);
  } else {
    mpeg4_predict_luma(ctx, ref.y, 16 * col, 16 * row, 16, mv[0], false, rnd);
    c = mpeg4_chroma_mv(mv[0], ctx->quarterSample);
  }
  mpeg4_predict_chroma(ctx, ref, col, row, c, false, rnd);
}

}  // namespace nqmvr::mpeg4
