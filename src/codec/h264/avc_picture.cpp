// Decoder A's picture control: one FrameHeader record into one picture, the
// picture set-up and the macroblock loop, the two reference anchors with
// their borders, the reference-swap latch and the copy out of the internal
// picture when the size is not a multiple of 16.
#include <cstring>
#include <utility>

#include "codec/h264/avc_internal.h"
#include "codec/shared/h264_deblock_tables.h"
#include "codec/shared/h264_kernels.h"

namespace nqmvr {
namespace {

// Destination planes of one picture, either the caller's or the internal crop planes; it owns
// nothing. Interlaced planes hold the two fields stacked, the bottom one directly after the top
// one.
struct Target {
  uint8_t* y;
  uint8_t* c1;  // Cb
  uint8_t* c2;  // Cr
};

// Points the context at the planes, anchors and motion arrays for the current picture type and
// field, and resets the per-picture rows. The QP checks come before any plane or anchor is
// touched, so a refusal leaves the pictures as they were.
int avc_picture_setup(AvcContext* ctx, const Target& t) {
  ctx->qpMax = 51;
  ctx->qpMin = 0;
  if (ctx->qp < 0 || ctx->qp > 51) return 0;
  const int32_t qpc = h264k::kChromaQp52[ctx->qp];
  if (qpc < 6) return 0;
  ctx->lumaDequant = avc_dequant_rows()[ctx->qp];
  ctx->chromaDequant = avc_dequant_rows()[qpc];
  // A bottom field lies one field's rows further in the stacked planes and
  // keeps its own anchors.
  const size_t fieldBytes =
      ctx->bottomField ? size_t(ctx->codedWidth) * size_t(ctx->codedHeight) : 0;
  // With a coded width of 720 and field rows of 240, the bottom field starts 172800 bytes into
  // luma and 43200 bytes into each chroma plane.
  ctx->curY = t.y + fieldBytes;
  ctx->curC1 = t.c1 + fieldBytes / 4;
  ctx->curC2 = t.c2 + fieldBytes / 4;
  ctx->curRefSet = &ctx->refSet[ctx->bottomField ? 1 : 0];
  AvcRefPictureSet* set = ctx->curRefSet;
  const uint32_t mbw = avc_mb_width(ctx), mbh = avc_mb_height(ctx);
  const size_t motionEntries = size_t(4) * (mbh + 2) * (mbw + 2);
  AvcMotionArrays& m = ctx->motion;
  // Lists the picture type doesn't use stay null. The reset below and the macroblock loop test for
  // that.
  m = AvcMotionArrays{};
  if (ctx->picType == 0) {
    set->list0Y = set->newerY;
    set->list0C1 = set->newerC1;
    set->list0C2 = set->newerC2;
    set->list1Y = set->list1C1 = set->list1C2 = nullptr;
    // A P picture writes its motion straight into the anchor set, where the direct prediction of
    // later B pictures reads it as co-located motion.
    m.refFlags[0] = set->refIdx;
    m.mv[0] = set->mv;
  } else if (ctx->picType == 1) {
    set->list0Y = set->olderY;
    set->list0C1 = set->olderC1;
    set->list0C2 = set->olderC2;
    set->list1Y = set->newerY;
    set->list1C1 = set->newerC1;
    set->list1C2 = set->newerC2;
    // B motion goes to the context's own arrays. Writing it to the set would destroy the anchor
    // vectors that direct blocks still need.
    m.refFlags[0] = ctx->refL0;
    m.mv[0] = ctx->mvL0;
    m.refFlags[1] = ctx->refL1;
    m.mv[1] = ctx->mvL1;
  }
  if (ctx->picType == 2) {
    // An I anchor leaves intra co-location behind: the B pictures after it
    // find zero vectors, not the vectors of the P picture before it.
    std::memset(set->refIdx, 0xFF, motionEntries);
    std::memset(set->mv, 0, 4 * motionEntries);
    std::memset(avc_colocated_types(ctx), 0, size_t(mbw) * mbh);
  }
  // The border entries are reset too, so a partition at the picture edge never sees motion from an
  // earlier picture. Each entry is one flag byte and two 16-bit components, hence four times the
  // size for the vectors.
  for (int l = 0; l < 2; ++l)
    if (m.refFlags[l]) {
      std::memset(m.refFlags[l], 0xFF, motionEntries);
      std::memset(m.mv[l], 0, 4 * motionEntries);
    }
  std::memset(ctx->edgeStrength, 0, size_t(32) * mbw * mbh);
  // The current rows get the outside-picture values because the macroblock loop swaps them at the
  // start of each row: for row 0 they become the rows above.
  std::memset(ctx->nnzCur, 0x80, 24 * mbw);
  const uint32_t row = avc_intra_mode_row(ctx);
  for (uint32_t r = 0; r < 4; ++r) std::memset(ctx->intraModesCur + r * row, 0xFF, 4 * mbw);
  ctx->mbIndex = 0;
  ctx->curEdgeStrength = ctx->edgeStrength;
  ctx->curMbInfo = ctx->mbInfo;
  ctx->skipRun = -1;
  ctx->availCur = ctx->availRows;
  return 1;
}

// Decodes the macroblocks in raster order and relies on avc_picture_setup having run for this
// picture. On a read error it returns 0 at once, with the macroblocks before it already written to
// the target.
int avc_decode_macroblocks(AvcContext* ctx) {
  alignas(16) int16_t coeffs[kAvcCoeffBufferSize] = {};
  const int32_t mbw = int32_t(avc_mb_width(ctx)), mbh = int32_t(avc_mb_height(ctx));
  if (ctx->codedHeight < 16) return 1;
  const uint32_t row = avc_intra_mode_row(ctx);
  AvcRefPictureSet* set = ctx->curRefSet;
  const int32_t rs = set->refStride;
  for (int32_t y = 0; y < mbh; ++y) {
    std::swap(ctx->nnzAbove, ctx->nnzCur);
    // Only the macroblock entries are cleared. The 24 entries in front of the row keep the 0x80
    // from creation, which marks the left neighbour of column 0 as outside.
    std::memset(ctx->nnzCur, 0, 24 * size_t(mbw));
    std::swap(ctx->intraModesAbove, ctx->intraModesCur);
    // Mode 2 is DC in H.264, the value a neighbour without its own 4x4 modes counts as. The margin
    // in front of the row keeps its -1.
    for (uint32_t r = 0; r < 4; ++r) std::memset(ctx->intraModesCur + r * row, 2, 4 * size_t(mbw));
    // Row 0 has no neighbours above and uses the first set of flags; one switch at row 1 serves
    // all later rows.
    if (y == 1) ctx->availCur = ctx->availRows + mbw;
    for (int32_t x = 0; x < mbw; ++x) {
      ctx->mbX = x;
      ctx->mbY = y;
      ctx->pixX = 16 * x;
      ctx->pixY = 16 * y;
      ctx->nnzOffset = 24 * x;
      ctx->mbIndex = y * mbw + x;
      ctx->curEdgeStrength = ctx->edgeStrength + 32 * size_t(ctx->mbIndex);
      ctx->curMbInfo = ctx->mbInfo + ctx->mbIndex;
      const size_t os = size_t(ctx->outStride), cs = os / 2;
      ctx->curMbY = ctx->curY + 16 * size_t(y) * os + 16 * size_t(x);
      ctx->curMbC1 = ctx->curC1 + 8 * size_t(y) * cs + 8 * size_t(x);
      ctx->curMbC2 = ctx->curC2 + 8 * size_t(y) * cs + 8 * size_t(x);
      // Reference planes carry a border of 32 luma and 16 chroma samples. At a coded width of 720
      // the luma stride is 784, so macroblock (1, 0) starts at 784 * 32 + 48 = 25136.
      const size_t lo = size_t(rs) * size_t(16 * y + 32) + size_t(16 * x + 32);
      const size_t co = size_t(rs / 2) * size_t(8 * y + 16) + size_t(8 * x + 16);
      set->curMbRef[0] = set->list0Y ? set->list0Y + lo : nullptr;
      set->curMbRef[1] = set->list1Y ? set->list1Y + lo : nullptr;
      set->curMbRef[2] = set->list0C1 ? set->list0C1 + co : nullptr;
      set->curMbRef[3] = set->list1C1 ? set->list1C1 + co : nullptr;
      set->curMbRef[4] = set->list0C2 ? set->list0C2 + co : nullptr;
      set->curMbRef[5] = set->list1C2 ? set->list1C2 + co : nullptr;
      // Skips the border of two 8x8 blocks above and to the left, so that offsets of -1 stay
      // inside the arrays. With 45 macroblocks per row the stride is 94 and macroblock (0, 0)
      // starts at entry 190.
      const int32_t at = (2 * y + 2) * ctx->mvStride + 2 * x + 2;
      for (int l = 0; l < 2; ++l) {
        ctx->motion.curRefFlags[l] = ctx->motion.refFlags[l] ? ctx->motion.refFlags[l] + at : nullptr;
        ctx->motion.curMv[l] = ctx->motion.mv[l] ? ctx->motion.mv[l] + 2 * at : nullptr;
      }
      if (!avc_read_macroblock(ctx, coeffs)) return 0;
      avc_reconstruct_macroblock(ctx, coeffs);
      if (ctx->bits.overrun()) return 0;
    }
  }
  return 1;
}

// Makes the picture just decoded the newer anchor of its field. With the swap, the former newer
// anchor becomes the older one and the oldest planes are overwritten; without it, the newer anchor
// is replaced in place and the older one survives.
void avc_update_refs(AvcContext* ctx) {
  AvcRefPictureSet* set = ctx->curRefSet;
  if (ctx->eFrameMode == 0 || ctx->eFrameState == 2) {
    std::swap(set->olderY, set->newerY);
    std::swap(set->olderC1, set->newerC1);
    std::swap(set->olderC2, set->newerC2);
  }
  const int32_t w = ctx->codedWidth, h = ctx->codedHeight, rs = set->refStride;
  h264k::copy_bordered_luma(set->newerY, rs, ctx->curY, ctx->outStride, w, h);
  h264k::copy_bordered_chroma(set->newerC1, rs / 2, ctx->curC1, ctx->outStride / 2, w / 2, h / 2);
  h264k::copy_bordered_chroma(set->newerC2, rs / 2, ctx->curC2, ctx->outStride / 2, w / 2, h / 2);
}

int avc_decode_picture(AvcContext* ctx, uint8_t* bytes, uint32_t length, const Target& t,
                       int32_t field) {
  // Taken before the slice header is parsed; for a second field this is the type of the first
  // field.
  const int32_t prevType = ctx->picType;
  if (avc_scan_nal(ctx, bytes, length) < 0) return 0;
  ctx->bottomField = field;
  if (!avc_parse_slice_header(ctx)) return 0;
  // The second field of an I frame coded as P predicts from the first field:
  // for this field the bottom anchor is the top field just decoded. A second
  // field coded as I stays an I field.
  AvcRefPictureSet* bottom = &ctx->refSet[1];
  const bool fromFirstField = prevType == 2 && ctx->bottomField == 1 && ctx->picType == 0;
  uint8_t* const kept[3] = {bottom->newerY, bottom->newerC1, bottom->newerC2};
  if (fromFirstField) {
    bottom->newerY = ctx->refSet[0].newerY;
    bottom->newerC1 = ctx->refSet[0].newerC1;
    bottom->newerC2 = ctx->refSet[0].newerC2;
  }
  if (!avc_picture_setup(ctx, t)) {
    if (fromFirstField) {
      bottom->newerY = kept[0];
      bottom->newerC1 = kept[1];
      bottom->newerC2 = kept[2];
    }
    return 0;
  }
  const int result = avc_decode_macroblocks(ctx);
  // Deblocking must precede the anchor update, since later pictures predict from the filtered
  // samples.
  if (result && (ctx->picType != 1 || ctx->deblockB)) avc_deblock_picture(ctx);
  // The bottom set needs its own planes back before avc_update_refs swaps and writes them, or the
  // bottom field would be copied over the top field's anchor.
  if (fromFirstField) {
    bottom->newerY = kept[0];
    bottom->newerC1 = kept[1];
    bottom->newerC2 = kept[2];
  }
  if (ctx->picType != 1) avc_update_refs(ctx);
  return result;
}

// Builds the second field of every plane from the first by averaging
// neighbouring lines.
void avc_line_average_field(const AvcContext* ctx, const Target& t) {
  const int32_t w = ctx->codedWidth, hf = ctx->codedHeight;
  const size_t luma = size_t(w) * size_t(hf);
  ctx->slots->lineAverage(t.y, t.y + luma, w, hf);
  ctx->slots->lineAverage(t.c1, t.c1 + luma / 4, w / 2, hf / 2);
  ctx->slots->lineAverage(t.c2, t.c2 + luma / 4, w / 2, hf / 2);
}

// Copies `rows` rows of `width` samples from the internal picture to the
// caller's plane.
void avc_copy_rows(uint8_t* dst, size_t dstStride, const uint8_t* src, size_t srcStride,
                   uint32_t width, uint32_t rows) {
  for (uint32_t y = 0; y < rows; ++y) std::memcpy(dst + y * dstStride, src + y * srcStride, width);
}

// The internal picture out to the caller's; stacked fields are cropped field
// by field, each to half the output rows.
void avc_crop_copy(const AvcContext* ctx, const PicturePlanes* out) {
  const uint32_t w = ctx->width, h = ctx->height, cw = uint32_t(ctx->codedWidth);
  const size_t cs = cw / 2;
  if (!ctx->interlaced) {
    avc_copy_rows(out->y, w, ctx->cropY, cw, w, h);
    avc_copy_rows(out->cb, w / 2, ctx->cropC1, cs, w / 2, h / 2);
    avc_copy_rows(out->cr, w / 2, ctx->cropC2, cs, w / 2, h / 2);
    return;
  }
  // For 1920x1080 each coded field has 544 rows but only 540 are output: the second field is read
  // from luma row 544 and written to row 540, and in chroma from row 272 to row 270.
  const size_t hf = uint32_t(ctx->codedHeight);
  for (uint32_t f = 0; f < 2; ++f) {
    avc_copy_rows(out->y + f * (h / 2) * size_t(w), w, ctx->cropY + f * hf * cw, cw, w, h / 2);
    avc_copy_rows(out->cb + f * (h / 4) * size_t(w / 2), w / 2, ctx->cropC1 + f * (hf / 2) * cs,
                  cs, w / 2, h / 4);
    avc_copy_rows(out->cr + f * (h / 4) * size_t(w / 2), w / 2, ctx->cropC2 + f * (hf / 2) * cs,
                  cs, w / 2, h / 4);
  }
}

}  // namespace

int avc_decode_frame_record(AvcContext* ctx, uint8_t* record, uint32_t length,
                            const PicturePlanes* out) {
  const FrameHeader h = FrameHeader::Read(record);
  // Crop planes exist only when the coded size differs from the output size. The caller's planes
  // then stay untouched until the whole record has decoded; otherwise decoding writes into them
  // directly.
  const bool crop = ctx->cropY != nullptr;
  const Target t = crop ? Target{ctx->cropY, ctx->cropC1, ctx->cropC2}
                        : Target{out->y, out->cb, out->cr};
  ctx->qp = h.qp;
  ctx->encoderFlags = h.encoderFlags;
  ctx->lfIdc = h.lfIdc;
  if (ctx->lfIdc > 2) return 0;
  int32_t type;
  switch (h.frameType) {
    case FRAME_TYPE_I: type = 2; break;
    case FRAME_TYPE_P: type = 0; break;
    case FRAME_TYPE_B: type = 1; break;
    default: return 0;
  }
  ctx->picType = type;
  const bool flagged = (h.encoderFlags & 0x40) != 0;
  if (type == 2) {
    ctx->eFrameMode = flagged ? 1 : 0;
    if (flagged) ctx->eFrameState = 1;
  } else if (type == 0 && ctx->eFrameMode == 1 && flagged) {
    if (ctx->eFrameState == 2) {
      ctx->eFrameState = 0;
      ctx->eFrameMode = 0;
    } else {
      ctx->eFrameState = 1;
    }
  }
  if (ctx->interlaced != ((h.encoderFlags >> 5) & 1)) return 0;
  // The payload lies inside the record, which lies inside the group.
  if (uint64_t(FrameHeader::kSize) + h.payloadLength > length) return 0;
  uint8_t* payload = record + FrameHeader::kSize;
  const bool singleBit = (h.encoderFlags & 0x80) != 0;
  if (ctx->keepSingleField == 0 && type == 2) ctx->singleField = 0;
  if (singleBit) ctx->singleField = 1;
  const bool twoFields = ctx->interlaced && ctx->singleField == 0;
  if (twoFields) {
    // The second field starts inside the payload, after the first.
    if (h.secondFieldOffset > h.payloadLength) return 0;
    // A payload of 5000 bytes with an offset of 3000 gives fields of 3000 and 2000 bytes. The
    // first must be complete, anchor update included, because the second may predict from it.
    if (!avc_decode_picture(ctx, payload, h.secondFieldOffset, t, 0)) return 0;
    if (!avc_decode_picture(ctx, payload + h.secondFieldOffset,
                            h.payloadLength - h.secondFieldOffset, t, 1))
      return 0;
  } else if (!avc_decode_picture(ctx, payload, h.payloadLength, t, 0)) {
    return 0;
  }
  // Fills only the output's second field; the bottom anchors are not updated from it. It has to
  // run before the crop copy, which takes both fields.
  if (ctx->interlaced && ctx->keepSingleField == 0 && singleBit) avc_line_average_field(ctx, t);
  // Advances once per record, not per field, so both fields make the same swap decision.
  ctx->eFrameState = ctx->eFrameState == 1 ? 2 : 0;
  if (crop) avc_crop_copy(ctx, out);
  return 1;
}

}  // namespace nqmvr
