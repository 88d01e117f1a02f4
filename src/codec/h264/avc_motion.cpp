// Decoder A's motion data: vector prediction, the vector readers of the four
// partition shapes, P_Skip, and the vector range check. Motion is kept per
// 8x8 block and list: a reference flag (0 used, -1 not) and a vector.
#include "codec/h264/avc_internal.h"

namespace nqmvr {
namespace {

struct Neighbour {
  int8_t ref;
  int16_t x, y;
  bool avail;
};

// The 8x8 block (ex, ey) relative to the current macroblock's first block
// (-1: the left or upper macroblock, 2: the right one) in list l, read only
// when `avail`.
Neighbour avc_neighbour(const AvcContext* ctx, int l, int ex, int ey, bool avail) {
  if (!avail) return {-1, 0, 0, false};
  const int32_t at = ey * ctx->mvStride + ex;
  const int16_t* v = ctx->motion.curMv[l] + 2 * at;
  return {ctx->motion.curRefFlags[l][at], v[0], v[1], true};
}

// Whether the block (ex, ey) outside or inside the current macroblock has
// been decoded: `done` lists the blocks of this macroblock already written
// (bit 2 * ey + ex).
bool avc_block_decoded(const AvcContext* ctx, int ex, int ey, uint32_t done) {
  const uint32_t mb = ctx->availCur[ctx->mbX];
  if (ey < 0) {
    if (ex < 0) return (mb & 3) == 3;
    if (ex < 2) return mb & 2;
    return mb & 8;
  }
  if (ex < 0) return mb & 1;
  if (ex >= 2) return false;
  return (done >> (2 * ey + ex)) & 1;
}

inline int16_t Median(int16_t a, int16_t b, int16_t c) {
  const int16_t lo = a < b ? a : b, hi = a < b ? b : a;
  return c < lo ? lo : (c > hi ? hi : c);
}

AvcMv avc_pred_median(Neighbour a, Neighbour b, Neighbour c) {
  if (!b.avail && !c.avail && a.avail) b = c = a;
  const int matches = (a.ref == 0) + (b.ref == 0) + (c.ref == 0);
  if (matches == 1) {
    const Neighbour& n = a.ref == 0 ? a : (b.ref == 0 ? b : c);
    return {n.x, n.y};
  }
  return {Median(a.x, b.x, c.x), Median(a.y, b.y, c.y)};
}

// A, B and C (or D when C is not there) of a partition whose first block is
// (ex, ey) and whose width is w blocks.
struct Neighbours {
  Neighbour a, b, c;
};
Neighbours avc_neighbours(const AvcContext* ctx, int l, int ex, int ey, int w, uint32_t done) {
  Neighbours n;
  n.a = avc_neighbour(ctx, l, ex - 1, ey, avc_block_decoded(ctx, ex - 1, ey, done));
  n.b = avc_neighbour(ctx, l, ex, ey - 1, avc_block_decoded(ctx, ex, ey - 1, done));
  if (avc_block_decoded(ctx, ex + w, ey - 1, done))
    n.c = avc_neighbour(ctx, l, ex + w, ey - 1, true);
  else
    n.c = avc_neighbour(ctx, l, ex - 1, ey - 1, avc_block_decoded(ctx, ex - 1, ey - 1, done));
  return n;
}

void avc_store(AvcContext* ctx, int l, int ex, int ey, int w, int h, AvcMv mv) {
  for (int y = ey; y < ey + h; ++y)
    for (int x = ex; x < ex + w; ++x) {
      const int32_t at = y * ctx->mvStride + x;
      ctx->motion.curRefFlags[l][at] = 0;
      ctx->motion.curMv[l][2 * at] = mv.x;
      ctx->motion.curMv[l][2 * at + 1] = mv.y;
    }
}

AvcMv avc_read_mvd(AvcContext* ctx, AvcMv pred) {
  // Vectors wrap as 16-bit values; a differential of any size can't overflow.
  const uint32_t dx = uint32_t(ctx->bits.read_se());
  const uint32_t dy = uint32_t(ctx->bits.read_se());
  return {int16_t(uint16_t(uint32_t(pred.x) + dx)), int16_t(uint16_t(uint32_t(pred.y) + dy))};
}

// List use of partition p (0 or 1) in list l from the type word.
inline bool avc_uses(uint16_t t, int l, int p) { return (t >> (12 + 2 * l + p)) & 1; }

int avc_mvd_16x16(AvcContext* ctx, uint16_t t, int32_t lists) {
  for (int l = 0; l < lists; ++l) {
    if (!avc_uses(t, l, 0)) continue;
    const Neighbours n = avc_neighbours(ctx, l, 0, 0, 2, 0);
    avc_store(ctx, l, 0, 0, 2, 2, avc_read_mvd(ctx, avc_pred_median(n.a, n.b, n.c)));
  }
  return 1;
}

// Two partitions of 16x8 (upper, lower) or 8x16 (left, right): each takes
// the vector of its directional neighbour (16x8: B above the upper one, A
// left of the lower one; 8x16: A left of the left one, C for the right one)
// when that one predicts from the list, the median otherwise.
int avc_mvd_halves(AvcContext* ctx, uint16_t t, int32_t lists, bool rows) {
  for (int l = 0; l < lists; ++l)
    for (int p = 0; p < 2; ++p) {
      if (!avc_uses(t, l, p)) continue;
      const int ex = rows ? 0 : p, ey = rows ? p : 0;
      const uint32_t done = p ? (rows ? 3u : 5u) : 0u;
      const Neighbours n = avc_neighbours(ctx, l, ex, ey, rows ? 2 : 1, done);
      const Neighbour& first = rows ? (p ? n.a : n.b) : (p ? n.c : n.a);
      const AvcMv pred = first.ref == 0 ? AvcMv{first.x, first.y} : avc_pred_median(n.a, n.b, n.c);
      avc_store(ctx, l, ex, ey, rows ? 2 : 1, rows ? 1 : 2, avc_read_mvd(ctx, pred));
    }
  return 1;
}

int avc_mvd_16x8(AvcContext* ctx, uint16_t t, int32_t lists) {
  return avc_mvd_halves(ctx, t, lists, true);
}
int avc_mvd_8x16(AvcContext* ctx, uint16_t t, int32_t lists) {
  return avc_mvd_halves(ctx, t, lists, false);
}

// List use per 8x8 block of the B sub_mb_type values (bit 0 list 0, bit 1
// list 1, 0 direct); 4..12 stand for smaller blocks, taken as 8x8 blocks
// with the same lists.
constexpr uint8_t kBSubLists[13] = {0, 1, 2, 3, 1, 1, 2, 2, 3, 3, 1, 2, 3};

void avc_direct_block(AvcContext* ctx, int ex, int ey);

int avc_mvd_8x8(AvcContext* ctx, uint16_t t, int32_t lists) {
  (void)t;
  uint8_t use[4];
  for (int k = 0; k < 4; ++k) {
    const uint32_t sub = ctx->bits.read_ue();
    if (lists == 1) {
      if (sub != 0) return 0;  // P: 8x8 blocks only
      use[k] = 1;
    } else {
      if (sub > 12) return 0;
      use[k] = kBSubLists[sub];
      // A direct block takes its co-located vectors before any vector is
      // read, so that the blocks after it predict from them.
      if (use[k] == 0) avc_direct_block(ctx, k & 1, k >> 1);
    }
  }
  for (int l = 0; l < lists; ++l) {
    uint32_t done = 0;
    for (int k = 0; k < 4; ++k) {
      const int ex = k & 1, ey = k >> 1;
      if ((use[k] >> l) & 1) {
        const Neighbours n = avc_neighbours(ctx, l, ex, ey, 1, done);
        avc_store(ctx, l, ex, ey, 1, 1, avc_read_mvd(ctx, avc_pred_median(n.a, n.b, n.c)));
      }
      done |= 1u << k;
    }
  }
  return 1;
}

void avc_pred_skip(AvcContext* ctx) {
  const Neighbours n = avc_neighbours(ctx, 0, 0, 0, 2, 0);
  AvcMv mv{0, 0};
  if (n.a.avail && n.b.avail && !(n.a.ref == 0 && n.a.x == 0 && n.a.y == 0) &&
      !(n.b.ref == 0 && n.b.x == 0 && n.b.y == 0))
    mv = avc_pred_median(n.a, n.b, n.c);
  avc_store(ctx, 0, 0, 0, 2, 2, mv);
}

// The partition's whole-sample position must lie inside the reference with
// its 32-sample border.
int avc_range_check(const AvcContext* ctx, int32_t lists, int pw, int ph) {
  const int32_t w = ctx->codedWidth, h = ctx->codedHeight;
  for (int l = 0; l < lists; ++l)
    for (int ey = 0; ey < 2; ey += ph / 8)
      for (int ex = 0; ex < 2; ex += pw / 8) {
        const int32_t at = ey * ctx->mvStride + ex;
        if (ctx->motion.curRefFlags[l][at] != 0) continue;
        const int32_t x = 4 * (ctx->pixX + 8 * ex) + ctx->motion.curMv[l][2 * at];
        const int32_t y = 4 * (ctx->pixY + 8 * ey) + ctx->motion.curMv[l][2 * at + 1];
        if (x < -128 || x > 4 * (w + 32 - pw) || y < -128 || y > 4 * (h + 32 - ph)) return 0;
      }
  return 1;
}

int avc_mv_range_16x16(const AvcContext* ctx, int32_t lists) { return avc_range_check(ctx, lists, 16, 16); }
int avc_mv_range_16x8(const AvcContext* ctx, int32_t lists) { return avc_range_check(ctx, lists, 16, 8); }
int avc_mv_range_8x16(const AvcContext* ctx, int32_t lists) { return avc_range_check(ctx, lists, 8, 16); }
int avc_mv_range_8x8(const AvcContext* ctx, int32_t lists) { return avc_range_check(ctx, lists, 8, 8); }

// Temporal direct prediction of the 8x8 block (ex, ey) from the co-located
// block (cx, cy) of the newer anchor.
void avc_direct_from(AvcContext* ctx, int ex, int ey, int cx, int cy) {
  const AvcRefPictureSet* set = ctx->curRefSet;
  const int32_t base = (2 * ctx->mbY + 2) * ctx->mvStride + 2 * ctx->mbX + 2;
  const int16_t* col = set->mv + 2 * (base + cy * ctx->mvStride + cx);
  const int32_t s = ctx->directScale;
  const AvcMv l0{int16_t((s * col[0] + 128) >> 8), int16_t((s * col[1] + 128) >> 8)};
  const AvcMv l1{int16_t(l0.x - col[0]), int16_t(l0.y - col[1])};
  avc_store(ctx, 0, ex, ey, 1, 1, l0);
  avc_store(ctx, 1, ex, ey, 1, 1, l1);
}

void avc_direct_block(AvcContext* ctx, int ex, int ey) { avc_direct_from(ctx, ex, ey, ex, ey); }

// Temporal direct prediction of a whole macroblock; `shape` picks which
// co-located block serves each 8x8 block.
void avc_direct(AvcContext* ctx, int shape) {
  for (int k = 0; k < 4; ++k) {
    const int ex = k & 1, ey = k >> 1;
    const int cx = (shape == 2 || shape == 3) ? ex : 0;
    const int cy = (shape == 1 || shape == 3) ? ey : 0;
    avc_direct_from(ctx, ex, ey, cx, cy);
  }
}
void avc_direct_16x16(AvcContext* ctx) { avc_direct(ctx, 0); }
void avc_direct_16x8(AvcContext* ctx) { avc_direct(ctx, 1); }
void avc_direct_8x16(AvcContext* ctx) { avc_direct(ctx, 2); }
void avc_direct_8x8(AvcContext* ctx) { avc_direct(ctx, 3); }

}  // namespace

int avc_read_motion(AvcContext* ctx, uint16_t* typeWord) {
  const uint16_t t = *typeWord;
  if (t & AVC_MB_SKIP) {
    avc_pred_skip(ctx);
    return 1;
  }
  if (t & AVC_MB_DIRECT) {
    const uint8_t s = avc_colocated_types(ctx)[ctx->mbIndex] & 3;
    ctx->routines.direct[s](ctx);
    *typeWord = uint16_t(AVC_MB_DIRECT + s);
    return 1;
  }
  const int32_t lists = ctx->picType == 1 ? 2 : 1;
  const int shape = t & 3;
  if (!ctx->routines.mvd[shape](ctx, t, lists)) return 0;
  return ctx->routines.mvRange[shape](ctx, lists);
}

void avc_init_motion_routines(AvcContextRoutines* r) {
  r->mvd[0] = avc_mvd_16x16;
  r->mvd[1] = avc_mvd_16x8;
  r->mvd[2] = avc_mvd_8x16;
  r->mvd[3] = avc_mvd_8x8;
  r->direct[0] = avc_direct_16x16;
  r->direct[1] = avc_direct_16x8;
  r->direct[2] = avc_direct_8x16;
  r->direct[3] = avc_direct_8x8;
  r->mvRange[0] = avc_mv_range_16x16;
  r->mvRange[1] = avc_mv_range_16x8;
  r->mvRange[2] = avc_mv_range_8x16;
  r->mvRange[3] = avc_mv_range_8x8;
}

}  // namespace nqmvr
