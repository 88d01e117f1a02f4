// Texture of one macroblock: intra DC, AC/DC prediction with its storage
// rows, intra inverse quantisation, the inter texture, and where each
// block's inverse DCT lands in the picture.
#include <array>
#include <cstring>

#include "codec/mpeg4/coefficients.h"
#include "codec/mpeg4/mpeg4_context.h"
#include "codec/mpeg4/vlc_tables.h"

namespace nqmvr::mpeg4 {

namespace {

// Turns the coded coefficients of one macroblock into pixels. An intra block is predicted from its
// neighbours' records, read from the stream, added to its prediction and recorded for later
// blocks; once all six are done they are dequantised and transformed together. Inter macroblocks
// skip prediction and add their coded blocks to what the picture already holds. The AC/DC rows and
// macroblock info in the context link the macroblocks, so these must be decoded in raster order.
// Nothing here clears the coefficient buffer, so it must be zero when an intra macroblock starts.
inline int16_t Clamp2048(int32_t v) { return int16_t(v < -2048 ? -2048 : (v > 2047 ? 2047 : v)); }

// floor(65536 / q) + 1.
constexpr uint32_t Reciprocal(int32_t q) { return 65536u / uint32_t(q) + 1; }
// Lets AC prediction divide by a quantiser with a multiply and a shift. Entry 0 stays 0, so only 1
// to 31 are valid divisors.
constexpr auto kReciprocal = [] {
  std::array<uint32_t, 32> t{};
  for (int32_t q = 1; q < 32; ++q) t[q] = Reciprocal(q);
  return t;
}();

inline bool IsIntra(int32_t type) { return type == MB_INTRA || type == MB_INTRA_Q; }

// Stands in for a neighbour that cannot be used: no AC, and a DC of 1024 in scaled units, which
// predicts 128 at a scale of 8.
const Mpeg4AcDcBlock kDefaultAcDc = {{1024, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}};

// Direction 1 means predicted from above, 2 from the left. The ac values are left unset when AC
// prediction is off, so they may be read only with a nonzero direction passed to the store.
struct Predictor {
  int32_t dc;
  int32_t ac[7];
  int32_t direction;
};

// dct_dc_size by the count of leading zeros of the next 12 bits.
int32_t ReadDcSizeLuma(MsbBitReader* r) {
  // The codes 11, 10, 011 and 010 give sizes 1, 2, 0 and 3, and do not fit the pattern of the
  // longer ones. From there the zeros count: 001 has k = 2, takes 3 bits and gives 4.
  const uint32_t w = r->peek(12);
  if (w >> 11) {  // 1x
    r->skip(2);
    return (w >> 10) & 1 ? 1 : 2;
  }
  if (w >> 10) {  // 01x
    r->skip(3);
    return (w >> 9) & 1 ? 0 : 3;
  }
  // k zeros then a 1 -> k + 2 (k = 2..10)
  const int32_t k = w >> 1 ? __builtin_clz(w) - 20 : 11;
  // A window of 0 or 1 has at least 11 leading zeros and matches no size. Mapping it to 11 above
  // also keeps zero away from __builtin_clz, whose result is undefined for it.
  if (k > 10) {
    r->skip(11);
    return -1;
  }
  r->skip(uint32_t(k + 1));
  return k + 2;
}

int32_t ReadDcSizeChroma(MsbBitReader* r) {
  const uint32_t w = r->peek(12);
  if (w >> 11) {  // 11 -> 0, 10 -> 1
    r->skip(2);
    return (w >> 10) & 1 ? 0 : 1;
  }
  // k zeros then a 1 -> k + 1 (k = 1..11)
  if (!w) {
    r->skip(12);
    return -1;
  }
  // The window is 12 bits inside a 32-bit word, hence the 20: 01 gives k = 1, takes 2 bits and
  // returns size 2.
  const int32_t k = __builtin_clz(w) - 20;
  r->skip(uint32_t(k + 1));
  return k + 1;
}

// The AC predictions are formed only with acPred set (the store ignores them
// otherwise).
void AcDcPredict(Mpeg4Context* ctx, int32_t col, int32_t row, int32_t b, int32_t q,
                 int32_t scaler, int32_t packetStart, bool acPred, Predictor* pred) {
  const int32_t mbw = ctx->mbWidth;
  const int32_t n = row * mbw + col;
  const Mpeg4MbInfo* info = ctx->mbInfoCur;
  // A neighbour counts only if it lies inside the picture, is not before the first macroblock of
  // the packet, and is intra. With 11 macroblocks per row, column 3 of row 1 is n = 14; with
  // packetStart 5 the left one (13) can be used, the one above (3) cannot.
  const bool leftOk = col > 0 && n - 1 >= packetStart && IsIntra(info[n - 1].mbType);
  const bool aboveOk = row > 0 && n - mbw >= packetStart && IsIntra(info[n - mbw].mbType);
  const bool aboveLeftOk =
      row > 0 && col > 0 && n - mbw - 1 >= packetStart && IsIntra(info[n - mbw - 1].mbType);
  const Mpeg4AcDcBlock* cur = ctx->acdcRowCur + 6 * col;
  const Mpeg4AcDcBlock* left = leftOk ? ctx->acdcRowCur + 6 * (col - 1) : nullptr;
  const Mpeg4AcDcBlock* above = aboveOk ? ctx->acdcRowPrev + 6 * col : nullptr;
  const Mpeg4AcDcBlock* aboveLeft = aboveLeftOk ? ctx->acdcRowPrev + 6 * (col - 1) : nullptr;
  const int32_t qLeft = leftOk ? info[n - 1].mbQuant : q;
  const int32_t qAbove = aboveOk ? info[n - mbw].mbQuant : q;
  const int32_t qAboveLeft = aboveLeftOk ? info[n - mbw - 1].mbQuant : q;

  // A (left), B (above-left), C (above) and their quantisers.
  const Mpeg4AcDcBlock *a, *bl, *c;
  int32_t qa, qc;
  // A missing neighbour gets the default record and the current quantiser, so callers need no null
  // checks.
  auto pick = [&](const Mpeg4AcDcBlock* mb, int32_t blk, int32_t qmb, int32_t* qOut) {
    if (qOut) *qOut = mb ? qmb : q;
    return mb ? mb + blk : &kDefaultAcDc;
  };
  // Luma blocks lie as 0 1 over 2 3, so block 0 borders block 1 of the left macroblock, 3 of the
  // above-left and 2 of the one above. Blocks 1 to 3 also read records of this same macroblock,
  // which must already be stored. Chroma borders the same block number in each neighbour.
  switch (b) {
    case 0:
      a = pick(left, 1, qLeft, &qa);
      bl = pick(aboveLeft, 3, qAboveLeft, nullptr);
      c = pick(above, 2, qAbove, &qc);
      break;
    case 1:
      a = cur + 0, qa = q;
      bl = pick(above, 2, qAbove, nullptr);
      c = pick(above, 3, qAbove, &qc);
      break;
    case 2:
      a = pick(left, 3, qLeft, &qa);
      bl = pick(left, 1, qLeft, nullptr);
      c = cur + 0, qc = q;
      break;
    case 3:
      a = cur + 2, qa = q;
      bl = cur + 0;
      c = cur + 1, qc = q;
      break;
    default:
      a = pick(left, b, qLeft, &qa);
      bl = pick(aboveLeft, b, qAboveLeft, nullptr);
      c = pick(above, b, qAbove, &qc);
      break;
  }
  // A small step from B down to A suggests that columns change little, so C above is the better
  // guess. With A = 1000, B = 1010 and C = 1200 the steps are 10 and 190, so C wins and a scaler
  // of 16 predicts (1200 + 8) / 16 = 75. A tie goes to the left.
  const int32_t dA = a->v[0], dB = bl->v[0], dC = c->v[0];
  const int32_t gradA = dB - dA < 0 ? dA - dB : dB - dA;
  const int32_t gradC = dB - dC < 0 ? dC - dB : dB - dC;
  const Mpeg4AcDcBlock* x;
  int32_t qp;
  const int16_t* src;
  if (gradA < gradC) {
    pred->direction = 1;
    x = c, qp = qc, src = c->v + 1;
  } else {
    pred->direction = 2;
    x = a, qp = qa, src = a->v + 8;
  }
  pred->dc = (x->v[0] + scaler / 2) / scaler;
  if (!acPred) return;
  // Rescales the neighbour's levels from its quantiser to this one, rounding on the magnitude so
  // both signs behave alike. Level 5 at qp 10 with q = 8 gives ((50 + 4) * 8193) >> 16 = 6, and -5
  // gives -6.
  const uint32_t rq = kReciprocal[q];
  const uint32_t half = uint32_t(q >> 1);
  for (int i = 0; i < 7; ++i) {
    int32_t l = src[i];
    if (l == 0) {
      pred->ac[i] = l;
    } else if (l > 0) {
      pred->ac[i] = int32_t(((uint32_t(l) * uint32_t(qp) + half) * rq) >> 16);
    } else {
      pred->ac[i] = -int32_t(((uint32_t(-l) * uint32_t(qp) + half) * rq) >> 16);
    }
  }
}

// Completes the levels and then records them: v[0] is the scaled DC, v[1..7] the first row,
// v[8..14] the first column, v[15] the direction. This has to run before dequantisation, because
// AC prediction rescales levels, not dequantised values.
void AcDcStore(Mpeg4AcDcBlock* rec, int16_t* block, int32_t scaler, const Predictor& pred,
               int32_t direction) {
  int32_t dc = block[0] + pred.dc;
  block[0] = int16_t(dc);
  // Kept in scaled units because neighbours with another quantiser may use another DC scale.
  rec->v[0] = Clamp2048(dc * scaler);
  if (direction == 1)
    for (int i = 0; i < 7; ++i) block[1 + i] = int16_t(block[1 + i] + pred.ac[i]);
  else if (direction == 2)
    for (int i = 0; i < 7; ++i) block[8 * (i + 1)] = int16_t(block[8 * (i + 1)] + pred.ac[i]);
  for (int i = 0; i < 7; ++i) {
    rec->v[1 + i] = block[1 + i];
    rec->v[8 + i] = block[8 * (i + 1)];
  }
  rec->v[15] = int16_t(direction);
}

// Takes the lowest bit of the Cb and Cr DC levels of each intra macroblock passed in, Cb first, so
// four macroblocks fill one byte from the low bits up. It must see the levels before DC scaling,
// which would change their parity.
void CollectWatermarkBits(Mpeg4Context* ctx, const int16_t* blocks) {
  if (!ctx->watermarkDetect || ctx->vopCodingType != VOP_I) return;
  if (ctx->watermarkByteIndex >= ctx->watermarkLength) return;
  const uint32_t bits = uint32_t(blocks[64 * 4] & 1) | (uint32_t(blocks[64 * 5] & 1) << 1);
  ctx->watermarkAccum = uint8_t(ctx->watermarkAccum | (bits << ctx->watermarkBitIndex));
  ctx->watermarkBitIndex += 2;
  if (ctx->watermarkBitIndex < 8) return;
  ctx->watermarkBitIndex = 0;
  // The stream sets the length; the buffer bounds it too.
  if (uint32_t(ctx->watermarkByteIndex) >= ctx->watermarkCapacity) {
    ctx->watermarkLength = 0;
    return;
  }
  ctx->watermarkBuf[ctx->watermarkByteIndex++] = ctx->watermarkAccum;
  ctx->watermarkAccum = 0;
  // The first six bytes are a header: a four-byte tag and a little-endian payload length. Length
  // bytes 0x10, 0x01 give 6 + 272 = 278 bytes in total; a wrong tag sets the length to 0, which
  // stops collection.
  if (ctx->watermarkByteIndex == 6) {
    const uint8_t* w = ctx->watermarkBuf;
    if (std::memcmp(w, "OWMI", 4) == 0)
      ctx->watermarkLength = 6 + (w[4] | (w[5] << 8));
    else
      ctx->watermarkLength = 0;
  }
}

void BlockPlaces(const Mpeg4Context* ctx, int32_t col, int32_t row, bool fieldDct,
                 uint8_t* dst[6], int32_t stride[6]) {
  const int32_t s = ctx->lumaStride;
  uint8_t* y = ctx->curPic.y + 16 * row * s + 16 * col;
  // With field DCT, blocks 0 and 1 cover the even lines and 2 and 3 the odd lines, so each steps
  // two picture lines per row. Chroma keeps its frame layout either way.
  if (fieldDct) {
    dst[0] = y, dst[1] = y + 8, dst[2] = y + s, dst[3] = y + s + 8;
    for (int k = 0; k < 4; ++k) stride[k] = 2 * s;
  } else {
    for (int k = 0; k < 4; ++k) dst[k] = y + 8 * (k & 1) + 8 * s * (k >> 1), stride[k] = s;
  }
  const int32_t c = 8 * row * (s / 2) + 8 * col;
  dst[4] = ctx->curPic.cb + c, dst[5] = ctx->curPic.cr + c;
  stride[4] = stride[5] = s / 2;
}

}  // namespace

// The pieces meet without jumps: 4 gives 8, 8 gives 16, 9 gives 17, 24 gives 32 and 25 gives 34.
int32_t mpeg4_luma_dc_scale(int32_t q) {
  if (q <= 4) return 8;
  if (q <= 8) return 2 * q;
  if (q <= 24) return q + 8;
  return 2 * q - 16;
}

int32_t mpeg4_chroma_dc_scale(int32_t q) {
  if (q <= 4) return 8;
  if (q <= 24) return (q + 13) >> 1;
  return q - 6;
}

// After a bad code no more bits are read, but the remaining blocks are still predicted and stored,
// so their records and pixels are still produced. The failure is not reported to the caller.
void mpeg4_decode_intra_mb(Mpeg4Context* ctx, const Mpeg4MbInfo* mb, int32_t col, int32_t row,
                           int32_t acPred, int32_t packetStart) {
  MsbBitReader* r = &ctx->reader;
  const int32_t q = mb->mbQuant;
  const int32_t lumaScale = mpeg4_luma_dc_scale(q), chromaScale = mpeg4_chroma_dc_scale(q);
  int16_t* blocks = ctx->coeffs;
  bool corrupt = false;
  for (int32_t b = 0; b < 6; ++b) {
    int16_t* block = blocks + 64 * b;
    const int32_t scaler = b < 4 ? lumaScale : chromaScale;
    Predictor pred;
    AcDcPredict(ctx, col, row, b, q, scaler, packetStart, acPred != 0, &pred);
    const int32_t direction = acPred ? pred.direction : 0;
    int32_t start = 0;
    // Below the threshold the DC has its own code and the scan starts at 1; otherwise it comes as
    // the first scan coefficient. A threshold of 32 always picks the separate code for quantisers
    // up to 31, and 1 never does.
    if (q < ctx->intraDcThreshold && !corrupt) {
      int32_t size = b < 4 ? ReadDcSizeLuma(r) : ReadDcSizeChroma(r);
      if (size < 0) {
        corrupt = true;
      } else if (size > 0) {
        uint32_t v = r->read(uint32_t(size));
        // A leading 1 means positive; otherwise the bits are inverted and negated. With size 3,
        // 101 is 5 and 010 is -5.
        int32_t dc = (v >> (size - 1)) ? int32_t(v) : -int32_t(v ^ ((1u << size) - 1));
        block[0] = int16_t(dc);
        if (size > 8) r->skip(1);
      }
      start = 1;
    }
    // The highest of the six cbp bits belongs to block 0, so 100001 codes blocks 0 and 5.
    if (!corrupt && (mb->cbp >> (5 - b)) & 1) {
      const uint8_t* scan = kScans[ctx->alternateVerticalScan ? 2 : (direction == 1 ? 1 : (direction == 2 ? 2 : 0))];
      if (mpeg4_decode_intra_coeffs(r, block, scan, start) < 0) corrupt = true;
    }
    // The record keeps the prediction direction only when AC prediction is
    // on; the DC always takes the predicted direction.
    AcDcStore(ctx->acdcRowCur + 6 * col + b, block, scaler, pred, direction);
  }
  CollectWatermarkBits(ctx, blocks);
  ctx->intraDequant(blocks, q, lumaScale, chromaScale, ctx->quantMatrices);
  uint8_t* dst[6];
  int32_t stride[6];
  BlockPlaces(ctx, col, row, ctx->interlaced && mb->dctType == 1, dst, stride);
  ctx->routines->mpeg4_idct_put(blocks, dst, stride, 6);
}

// Coded blocks are packed: cbp 010001 puts blocks 1 and 5 in slots 0 and 1, and dst follows the
// same order so each residual lands in its own place. With no coded block the picture is left as
// it is.
void mpeg4_decode_inter_mb(Mpeg4Context* ctx, int32_t col, int32_t row, const Mpeg4MbInfo* mb) {
  uint8_t* places[6];
  int32_t strides[6];
  BlockPlaces(ctx, col, row, ctx->interlaced && mb->dctType == 1, places, strides);
  uint8_t* dst[6];
  int32_t stride[6];
  int32_t count = 0;
  for (int32_t b = 0; b < 6; ++b)
    if ((mb->cbp >> (5 - b)) & 1) dst[count] = places[b], stride[count] = strides[b], ++count;
  if (!count) return;
  ctx->interCoeffDecode(&ctx->reader, ctx->coeffs, count, kScans[ctx->alternateVerticalScan ? 2 : 0],
                        mb->mbQuant, ctx->quantMatrices + 64);
  ctx->routines->mpeg4_idct_add(ctx->coeffs, dst, stride, count);
}

void mpeg4_dequant_intra_h263_c(int16_t* blocks, int32_t q, int32_t lumaDcScale,
                                int32_t chromaDcScale, const int16_t*) {
  // The addend is always odd, so every nonzero result is odd before clamping: q = 5 with level 3
  // gives 35, q = 6 with level -3 gives -41.
  const int32_t add = (q & 1) ? q : q - 1;
  for (int32_t b = 0; b < 6; ++b) {
    int16_t* block = blocks + 64 * b;
    block[0] = Clamp2048(block[0] * (b < 4 ? lumaDcScale : chromaDcScale));
    for (int i = 1; i < 64; ++i) {
      int32_t l = block[i];
      if (!l) continue;
      int32_t v = 2 * q * (l < 0 ? -l : l) + add;
      block[i] = Clamp2048(l < 0 ? -v : v);
    }
  }
}

void mpeg4_dequant_intra_mpeg_c(int16_t* blocks, int32_t q, int32_t lumaDcScale,
                                int32_t chromaDcScale, const int16_t* matrices) {
  for (int32_t b = 0; b < 6; ++b) {
    int16_t* block = blocks + 64 * b;
    block[0] = Clamp2048(block[0] * (b < 4 ? lumaDcScale : chromaDcScale));
    for (int i = 1; i < 64; ++i) {
      int32_t l = block[i];
      if (!l) continue;
      // The shift works on the magnitude, so rounding goes towards zero for both signs: level 3,
      // weight 17 and q = 5 give 255 >> 3 = 31, and level -3 gives -31 rather than -32.
      int32_t v = ((l < 0 ? -l : l) * matrices[i] * q) >> 3;
      block[i] = Clamp2048(l < 0 ? -v : v);
    }
  }
}

// The first 64 entries are the intra matrix and the next 64 the inter one. Entry 0 is forced to 8
// whatever the stream sent; intra DC uses the DC scale instead.
void mpeg4_set_intra_matrix(int16_t* matrices, const uint8_t* m) {
  for (int i = 0; i < 64; ++i) matrices[i] = m[i];
  matrices[0] = 8;
}

void mpeg4_set_inter_matrix(int16_t* matrices, const uint8_t* m) {
  for (int i = 0; i < 64; ++i) matrices[64 + i] = m[i];
}

void mpeg4_default_matrices(int16_t* matrices) {
  mpeg4_set_intra_matrix(matrices, kDefaultIntraMatrix);
  mpeg4_set_inter_matrix(matrices, kDefaultInterMatrix);
}

}  // namespace nqmvr::mpeg4
