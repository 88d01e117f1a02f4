// Macroblock loops of I- and P-VOPs: video packet headers, macroblock
// headers and the order of reconstruction.
#include <cstring>

#include "codec/mpeg4/motion.h"
#include "codec/mpeg4/mpeg4_context.h"
#include "codec/mpeg4/vlc_tables.h"

namespace nqmvr::mpeg4 {

namespace {

// Parses and rebuilds the macroblocks of I- and P-VOPs in raster order. Each pass first looks for
// a video packet header, which can move the position, reload the quantiser and set the packet
// start that bounds prediction from neighbours. The macroblock header then updates a running
// quantiser, and the macroblock is either decoded as intra or predicted and topped with its
// residual. Bits are consumed strictly in syntax order from the context's one reader, so a step
// that reads too few or too many upsets everything after it.
constexpr int32_t kDquant[4] = {-1, -2, 1, 2};

inline int32_t ClampQuant(int32_t q) { return q < 1 ? 1 : (q > 31 ? 31 : q); }

// DQUANT of the _Q types, then the header fields of the record.
void SetMbHeader(MsbBitReader* r, Mpeg4MbInfo* mb, int32_t type, int32_t cbp,
                 int32_t* runningQuant) {
  // The two-bit code picks the step, and the result carries over to later macroblocks. From 30,
  // code 3 adds 2 and the clamp gives 31.
  if (type == MB_INTER_Q || type == MB_INTRA_Q)
    *runningQuant = ClampQuant(*runningQuant + kDquant[r->read(2)]);
  mb->mbType = type;
  mb->mbQuant = *runningQuant;
  mb->cbp = cbp;
}

// CBPY as coded (the intra value).
inline int32_t ReadCbpy(MsbBitReader* r) {
  // A zero length marks a bit pattern that is no code; nothing is consumed then and the caller
  // gets -1.
  VlcEntry e = kCbpy[r->peek(kCbpyBits)];
  if (!e.len) return -1;
  r->skip(e.len);
  return e.value;
}

// Reads the packet check at a macroblock start: answers the number of the
// macroblock the loop goes on with, or -1 to go on where it is.
int32_t PacketCheck(Mpeg4Context* ctx) {
  // The header reader answers 0 both for no header and for macroblock 0, so in either case the
  // loop keeps its position and running quantiser.
  int32_t number = mpeg4_read_video_packet_header(ctx, nullptr);
  return number > 0 ? number : -1;
}

}  // namespace

// Only peeks. Stuffing is a 0 followed by ones up to the byte boundary: with three bits left in
// the byte it must read 011. The marker after it is 16 + extraZeros zeros and a 1.
int32_t mpeg4_check_resync(const MsbBitReader* r, int32_t extraZeros) {
  const uint32_t stuffBits = 8 - uint32_t(r->pos & 7);  // a whole byte when aligned
  const uint32_t markerBits = 17 + uint32_t(extraZeros);
  uint64_t w = r->peek64();
  uint32_t stuffing = uint32_t(w >> (64 - stuffBits));
  if (stuffing != (1u << (stuffBits - 1)) - 1) return 0;
  uint32_t marker = uint32_t((w << stuffBits) >> (64 - markerBits));
  return marker == 1 ? 1 : 0;
}

// Consumes macroblock stuffing, then a packet header if one follows. Answers the packet's first
// macroblock number, or 0 without a header, and updates ctx->quant and, with the extension, the DC
// threshold and f_codes.
int32_t mpeg4_read_video_packet_header(Mpeg4Context* ctx, int32_t*) {
  MsbBitReader* r = &ctx->reader;
  int32_t e = 0;
  // The marker grows by one zero per f_code step, so that it stays distinct from vector codes.
  if (ctx->vopCodingType == VOP_P) e = ctx->fcodeForward - 1;
  if (ctx->vopCodingType == VOP_B)
    e = (ctx->fcodeForward > ctx->fcodeBackward ? ctx->fcodeForward : ctx->fcodeBackward) - 1;
  if (e < 0) e = 0;  // f_code 0 is forbidden; read it as 1
  // Stuffing codes may precede the resync marker, so they are removed before the check. The P form
  // is one bit longer because a zero not-coded bit comes first.
  if (ctx->vopCodingType == VOP_I)
    while (r->peek(9) == 1) r->skip(9);
  else if (ctx->vopCodingType == VOP_P)
    while (r->peek(10) == 1) r->skip(10);
  if (!mpeg4_check_resync(r, e)) {
    // B-VOPs with both f_codes 1 also come with a marker one zero longer
    // (17 zeros, the length for f_code 2): both are taken.
    if (ctx->vopCodingType != VOP_B || e != 0 || !mpeg4_check_resync(r, 1)) return 0;
    e = 1;
  }
  r->skip(8 - uint32_t(r->pos & 7));
  r->skip(17 + uint32_t(e));
  const uint32_t mbs = uint32_t(ctx->mbWidth) * uint32_t(ctx->mbHeight);
  uint32_t number = r->read(uint32_t(mpeg4_bit_length(mbs - 1)));
  // Callers index the macroblock arrays with this number, so a damaged value is held to the last
  // macroblock.
  if (number > mbs - 1) number = mbs - 1;
  int32_t q = int32_t(r->read(uint32_t(ctx->quantPrecision)));
  // quant_scale indexes tables of quantisers 1 to 31: clamp like vop_quant.
  ctx->quant = q < 2 ? 2 : (q > 31 ? 31 : q);
  // Header extension: a run of ones ended by a zero, a marker bit, the time increment, another
  // marker, then repeated VOP fields. The overrun test keeps the run from continuing past the
  // data. The coding type read here stays local and only decides which f_codes follow.
  if (r->read_bit()) {
    while (r->read_bit() && !r->overrun()) {
    }
    r->skip(1);
    r->skip(uint32_t(ctx->timeIncrementBits));
    r->skip(1);
    const int32_t type = int32_t(r->read(2));
    ctx->intraDcThreshold = kIntraDcThresholdTable[r->read(3)];
    if (type != VOP_I && ctx->fcodeForward != 0) ctx->fcodeForward = int32_t(r->read(3));
    if (type == VOP_B && ctx->fcodeBackward != 0) ctx->fcodeBackward = int32_t(r->read(3));
  }
  return int32_t(number);
}

int32_t mpeg4_read_intra_mb_header(Mpeg4Context* ctx, Mpeg4MbInfo* mb, int32_t* acPred,
                                   int32_t* runningQuant) {
  MsbBitReader* r = &ctx->reader;
  if (mpeg4_past_end(r)) return MPEG4_ERR_MACROBLOCK;
  VlcEntry m = kMcbpcI[r->peek(kMcbpcBits)];
  if (!m.len || m.value < 0) return MPEG4_ERR_MACROBLOCK;
  r->skip(m.len);
  // The table value packs both fields: 13 means type 3 with chroma pattern 1.
  const int32_t type = m.value >> 2, cbpc = m.value & 3;
  *acPred = int32_t(r->read_bit());
  const int32_t cbpy = ReadCbpy(r);
  if (cbpy < 0) return MPEG4_ERR_MACROBLOCK;
  // cbp holds four luma bits above two chroma bits, so cbpy 15 with cbpc 2 gives 62. Any DQUANT is
  // read here, before the dct_type bit.
  SetMbHeader(r, mb, type, cbpy * 4 + cbpc, runningQuant);
  mb->dctType = ctx->interlaced ? int32_t(r->read_bit()) : 0;
  return MPEG4_OK;
}

int32_t mpeg4_decode_i_vop(Mpeg4Context* ctx) {
  const int32_t mbw = ctx->mbWidth, mbs = ctx->mbWidth * ctx->mbHeight;
  // After the rotation this array serves as mvRef, so B-VOPs must find zero vectors for an intra
  // picture.
  std::memset(ctx->mvCur, 0, sizeof(Mpeg4Mv) * 4 * size_t(mbs));
  int32_t running = ctx->quant;
  int32_t packetStart = 0;
  for (int32_t n = 0; n < mbs;) {
    int32_t jump = PacketCheck(ctx);
    // Done before col and row are derived, so that they describe the macroblock the packet starts
    // with.
    if (jump >= 0) n = jump, running = ctx->quant, packetStart = jump;
    const int32_t col = n % mbw, row = n / mbw;
    Mpeg4MbInfo* mb = ctx->mbInfoCur + n;
    int32_t acPred = 0;
    int32_t res = mpeg4_read_intra_mb_header(ctx, mb, &acPred, &running);
    if (res != MPEG4_OK) return res;
    mpeg4_decode_intra_mb(ctx, mb, col, row, acPred, packetStart);
    // At a row's end the finished row becomes the one above for the next row's DC and AC
    // prediction.
    if (++n % mbw == 0) std::swap(ctx->acdcRowCur, ctx->acdcRowPrev);
  }
  return MPEG4_OK;
}

int32_t mpeg4_decode_p_vop(Mpeg4Context* ctx) {
  MsbBitReader* r = &ctx->reader;
  const int32_t mbw = ctx->mbWidth, mbs = ctx->mbWidth * ctx->mbHeight;
  int32_t running = ctx->quant;
  int32_t packetStart = 0;
  for (int32_t n = 0; n < mbs;) {
    int32_t jump = PacketCheck(ctx);
    if (jump >= 0) n = jump, running = ctx->quant, packetStart = jump;
    const int32_t col = n % mbw, row = n / mbw;
    if (mpeg4_past_end(r)) return MPEG4_ERR_MACROBLOCK;
    Mpeg4MbInfo* mb = ctx->mbInfoCur + n;
    Mpeg4Mv* mv = ctx->mvCur + 4 * n;
    int32_t acPred = 0;
    // A set bit means not coded. The record and zero vectors are still stored, because later
    // macroblocks predict from them and the B-VOP loop tests for MB_NOT_CODED.
    if (r->read_bit()) {
      mb->mbType = MB_NOT_CODED;
      mb->mbQuant = running;
      mb->cbp = 0;
      std::memset(mv, 0, 4 * sizeof(Mpeg4Mv));
    } else {
      VlcEntry m = kMcbpcP[r->peek(kMcbpcBits)];
      if (!m.len || m.value < 0) return MPEG4_ERR_MACROBLOCK;
      r->skip(m.len);
      const int32_t type = m.value >> 2, cbpc = m.value & 3;
      const bool intra = type == MB_INTRA || type == MB_INTRA_Q;
      if (intra) acPred = int32_t(r->read_bit());
      int32_t cbpy = ReadCbpy(r);
      if (cbpy < 0) return MPEG4_ERR_MACROBLOCK;
      // Inter macroblocks use the complemented pattern: a table value of 0 means all four luma
      // blocks are coded, 15.
      if (!intra) cbpy = 15 - cbpy;
      SetMbHeader(r, mb, type, cbpy * 4 + cbpc, &running);
      int32_t fieldPrediction = 0;
      if (ctx->interlaced) {
        if (mb->cbp != 0 || intra) mb->dctType = int32_t(r->read_bit());
        if (type == MB_INTER || type == MB_INTER_Q) {
          fieldPrediction = int32_t(r->read_bit());
          if (fieldPrediction) r->skip(2);
        }
      }
      if (intra) {
        std::memset(mv, 0, 4 * sizeof(Mpeg4Mv));
      } else if (type == MB_INTER4V) {
        // Blocks go in order, since blocks 1 to 3 take candidates from vectors just stored in this
        // macroblock.
        for (int32_t k = 0; k < 4; ++k)
          if (!mpeg4_decode_mv(ctx, col, row, k, &mv[k], packetStart)) return MPEG4_ERR_MACROBLOCK;
      } else if (fieldPrediction) {
        if (!mpeg4_decode_mv(ctx, col, row, 0, &mv[0], packetStart) ||
            !mpeg4_decode_mv(ctx, col, row, 0, &mv[1], packetStart))
          return MPEG4_ERR_MACROBLOCK;
      } else {
        if (!mpeg4_decode_mv(ctx, col, row, 0, &mv[0], packetStart)) return MPEG4_ERR_MACROBLOCK;
        // The copies let neighbour prediction and direct mode read any of the four blocks without
        // knowing the macroblock's type.
        mv[1] = mv[2] = mv[3] = mv[0];
      }
    }
    if (mb->mbType == MB_INTRA || mb->mbType == MB_INTRA_Q) {
      mpeg4_decode_intra_mb(ctx, mb, col, row, acPred, packetStart);
    } else {
      // The prediction fills curPic first; the residual is then added on top of it.
      mpeg4_predict_mb(ctx, mb, mv, col, row, 0);
      if (mb->cbp) mpeg4_decode_inter_mb(ctx, col, row, mb);
    }
    if (++n % mbw == 0) std::swap(ctx->acdcRowCur, ctx->acdcRowPrev);
  }
  return MPEG4_OK;
}

}  // namespace nqmvr::mpeg4
