// Macroblock loop of B-VOPs: skipped macroblocks, the MODB / mb_type /
// CBPB / DBQUANT header, the running vector predictors, direct vectors from
// the later anchor's co-located macroblock, and the bidirectional
// predictions. B-VOPs write nothing into the context's arrays.
#include <cstring>

#include "codec/mpeg4/motion.h"
#include "codec/mpeg4/mpeg4_context.h"

namespace nqmvr::mpeg4 {

namespace {

// Decodes B-VOPs, whose macroblocks are predicted from the earlier anchor, the later one or both.
// For each macroblock the loop settles the mode and quantiser, obtains its vectors, writes the
// prediction into the current picture and adds the residual. Forward and backward vectors are
// coded against running predictors kept in the loop, while direct vectors are scaled from the
// later anchor's stored ones. The anchors and the mvRef and mbInfoRef arrays must therefore
// already have been rotated into place.
constexpr int32_t kModeDirect = 0;
constexpr int32_t kModeInterpolated = 1;
constexpr int32_t kModeBackward = 2;
constexpr int32_t kModeForward = 3;
// Modes 0 to 3 equal the number of zero bits before the 1 in mb_type; this extra value stands for
// a macroblock without an mb_type.
constexpr int32_t kModeDirectNoDelta = 4;

inline int32_t ClampQuant(int32_t q) { return q < 1 ? 1 : (q > 31 ? 31 : q); }

// Folds a sum back into -range to range - 1 with one correction: for range 32, 40 becomes -24.
inline int32_t Wrap(int32_t v, int32_t range) {
  if (v < -range) v += 2 * range;
  if (v > range - 1) v -= 2 * range;
  return v;
}

// A derived vector component brought into 16 bits before the clip; the
// clip bounds lie well inside, so the result is the clip of the full value.
inline int16_t ToMv(int64_t v) { return int16_t(v < -32768 ? -32768 : (v > 32767 ? 32767 : v)); }

}  // namespace

bool mpeg4_decode_b_mv(Mpeg4Context* ctx, Mpeg4Mv* out, int32_t fcode, Mpeg4Mv* pred, int32_t col,
                       int32_t row) {
  int32_t dx, dy;
  if (!mpeg4_read_mvd(&ctx->reader, fcode, &dx, &dy)) return false;
  const int32_t f = fcode < 1 ? 1 : (fcode > 7 ? 7 : fcode);
  // Each f_code step doubles the range: f_code 3 gives -128 to 127.
  const int32_t range = 32 << (f - 1);
  out->x = int16_t(Wrap(pred->x + dx, range));
  out->y = int16_t(Wrap(pred->y + dy, range));
  // The clip comes before the predictor is updated, so the next vector is coded against the
  // clipped value.
  mpeg4_clip_mv(out, col, row, ctx);
  *pred = *out;
  return true;
}

int32_t mpeg4_decode_b_mvs(Mpeg4Context* ctx, int32_t mode, Mpeg4Mv* fwdPred, Mpeg4Mv* bwdPred,
                           Mpeg4Mv* fwd, Mpeg4Mv* bwd, const Mpeg4Mv* colocated, int32_t col,
                           int32_t row) {
  // In interpolated mode the forward vector precedes the backward one in the stream, so these two
  // tests must stay in this order.
  if (mode == kModeInterpolated || mode == kModeForward)
    if (!mpeg4_decode_b_mv(ctx, &fwd[0], ctx->fcodeForward, fwdPred, col, row))
      return MPEG4_ERR_MACROBLOCK;
  if (mode == kModeInterpolated || mode == kModeBackward)
    if (!mpeg4_decode_b_mv(ctx, &bwd[0], ctx->fcodeBackward, bwdPred, col, row))
      return MPEG4_ERR_MACROBLOCK;
  if (mode != kModeDirect && mode != kModeDirectNoDelta) return MPEG4_OK;
  int32_t dx = 0, dy = 0;
  if (mode == kModeDirect) {
    // The direct delta is coded with f_code 1, whatever the VOP's own f_codes are.
    if (!mpeg4_read_mvd(&ctx->reader, 1, &dx, &dy)) return MPEG4_ERR_MACROBLOCK;
    dx = Wrap(dx, 32), dy = Wrap(dy, 32);
  }
  // 64-bit operands keep the products below from overflowing; a zero trd is refused because it is
  // the divisor.
  const int64_t trb = ctx->trb, trd = ctx->trd;
  if (trd == 0) return MPEG4_ERR_MACROBLOCK;
  for (int32_t k = 0; k < 4; ++k) {
    const int64_t mx = colocated[k].x, my = colocated[k].y;
    // With trb 1, trd 3 and mx 10, a zero delta gives fx = 3 and bx = -20 / 3 = -6. Taking fx - mx
    // would give -7, so the two cases must stay separate. A delta of 2 gives fx = 5 and bx = -5.
    // Divisions truncate toward zero.
    const int64_t fx = trb * mx / trd + dx, fy = trb * my / trd + dy;
    const int64_t bx = dx != 0 ? fx - mx : (trb - trd) * mx / trd;
    const int64_t by = dy != 0 ? fy - my : (trb - trd) * my / trd;
    fwd[k] = Mpeg4Mv{ToMv(fx), ToMv(fy)};
    bwd[k] = Mpeg4Mv{ToMv(bx), ToMv(by)};
    mpeg4_clip_mv(&fwd[k], col, row, ctx);
    mpeg4_clip_mv(&bwd[k], col, row, ctx);
  }
  return MPEG4_OK;
}

// The forward pass stores its samples and the backward pass averages into them, so the order
// matters. Rounding control is 0 throughout.
void mpeg4_predict_mb_bidir(Mpeg4Context* ctx, Mpeg4Mv fwd, Mpeg4Mv bwd, int32_t col, int32_t row) {
  mpeg4_predict_luma(ctx, ctx->prevAnchor.y, 16 * col, 16 * row, 16, fwd, false, 0);
  mpeg4_predict_luma(ctx, ctx->lastAnchor.y, 16 * col, 16 * row, 16, bwd, true, 0);
  mpeg4_predict_chroma(ctx, ctx->prevAnchor, col, row, mpeg4_chroma_mv(fwd, ctx->quarterSample),
                       false, 0);
  mpeg4_predict_chroma(ctx, ctx->lastAnchor, col, row, mpeg4_chroma_mv(bwd, ctx->quarterSample),
                       true, 0);
}

// Direct mode uses four 8x8 vectors each way. Direction 0 writes the forward prediction and
// direction 1 blends the backward one into it; chroma takes one vector from the sum of the four.
void mpeg4_predict_mb_direct(Mpeg4Context* ctx, const Mpeg4Mv* fwd, const Mpeg4Mv* bwd,
                             int32_t col, int32_t row) {
  for (int32_t dir = 0; dir < 2; ++dir) {
    const Mpeg4Mv* mv = dir ? bwd : fwd;
    const Mpeg4Picture& ref = dir ? ctx->lastAnchor : ctx->prevAnchor;
    int32_t sx = 0, sy = 0;
    for (int32_t k = 0; k < 4; ++k) {
      mpeg4_predict_luma(ctx, ref.y, 16 * col + 8 * (k & 1), 16 * row + 8 * (k >> 1), 8, mv[k],
                         dir == 1, 0);
      sx += mv[k].x, sy += mv[k].y;
    }
    // Quarter-sample sums are halved after the sum (not each vector).
    if (ctx->quarterSample) sx /= 2, sy /= 2;
    mpeg4_predict_chroma(ctx, ref, col, row, mpeg4_chroma_mv_of_sum(sx, sy), dir == 1, 0);
  }
}

int32_t mpeg4_decode_b_vop(Mpeg4Context* ctx) {
  MsbBitReader* r = &ctx->reader;
  const int32_t mbw = ctx->mbWidth, mbs = ctx->mbWidth * ctx->mbHeight;
  int32_t running = ctx->quant;
  Mpeg4Mv fwdPred{0, 0}, bwdPred{0, 0};
  static constexpr Mpeg4Mv kZero[4] = {};
  for (int32_t n = 0; n < mbs; ++n) {
    const int32_t jump = mpeg4_read_video_packet_header(ctx, nullptr);
    // A packet header restarts the quantiser; the predictors are cleared below for the same
    // reason, so that a packet does not depend on the one before it.
    if (jump > 0) n = jump, running = ctx->quant;
    const int32_t col = n % mbw, row = n / mbw;
    if (jump > 0 || col == 0) fwdPred = bwdPred = Mpeg4Mv{0, 0};
    Mpeg4MbInfo mb = {};
    // mbInfoRef describes the later anchor. Where that was not coded, the B-VOP carries no bits
    // for the macroblock, so reading any here would lose the stream position.
    if (ctx->mbInfoRef[n].mbType == MB_NOT_CODED) {
      // Skipped: the forward reference at zero displacement, no bits.
      mb.mbType = MB_INTER;
      mpeg4_predict_mb(ctx, &mb, kZero, col, row, 1);
      continue;
    }
    if (mpeg4_past_end(r)) return MPEG4_ERR_MACROBLOCK;
    // A leading 1 bit is the whole header: direct mode, no delta, no residual.
    int32_t mode = kModeDirectNoDelta;
    if (!r->read_bit()) {
      const bool cbpbFollows = !r->read_bit();
      int32_t zeros = 0;
      while (zeros < 4 && !r->read_bit()) ++zeros;
      if (zeros > 3) return MPEG4_ERR_MACROBLOCK;
      mode = zeros;  // 1 direct, 01 interpolated, 001 backward, 0001 forward
      if (cbpbFollows) mb.cbp = int32_t(r->read(6));
      // DBQUANT is 0 for no change, 10 for -2 and 11 for +2; direct mode does not carry it. The
      // clamp further down turns 31 + 2 back into 31.
      if (mode != kModeDirect && mb.cbp != 0 && r->read_bit()) running += r->read_bit() ? 2 : -2;
      if (ctx->interlaced) {
        if (mb.cbp != 0) mb.dctType = int32_t(r->read_bit());
        if (mode != kModeDirect && r->read_bit()) r->skip(2);  // field prediction
      }
    }
    running = ClampQuant(running);
    mb.mbType = mode;
    mb.mbQuant = running;
    Mpeg4Mv fwd[4] = {}, bwd[4] = {};
    // Four vectors are stored per macroblock, hence the offset of 4 * n for the co-located set.
    const int32_t res =
        mpeg4_decode_b_mvs(ctx, mode, &fwdPred, &bwdPred, fwd, bwd, ctx->mvRef + 4 * n, col, row);
    if (res != MPEG4_OK) return res;
    // mb.mbType now holds a mode number, which mpeg4_predict_mb would wrongly compare with its own
    // macroblock types.
    Mpeg4MbInfo one = {};  // a one-vector macroblock for the single-direction modes
    switch (mode) {
      case kModeForward:
        mpeg4_predict_mb(ctx, &one, fwd, col, row, 1);
        break;
      case kModeBackward:
        mpeg4_predict_mb(ctx, &one, bwd, col, row, 0);
        break;
      case kModeInterpolated:
        mpeg4_predict_mb_bidir(ctx, fwd[0], bwd[0], col, row);
        break;
      default:
        mpeg4_predict_mb_direct(ctx, fwd, bwd, col, row);
        break;
    }
    // The residual is added to the finished prediction, so for two-way modes it must follow both
    // passes.
    if (mb.cbp) mpeg4_decode_inter_mb(ctx, col, row, &mb);
  }
  return MPEG4_OK;
}

}  // namespace nqmvr::mpeg4
