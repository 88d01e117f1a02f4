// One frame record of a group: header checks, e-frames, fields, per-picture
// set-up, the macroblock loop, deblocking, reference update with borders,
// line doubling and the crop copy.
#include <cstring>
#include <utility>

#include "codec/h264v/h264dec_internal.h"
#include "codec/h264v/h264v_log.h"
#include "codec/h264v/nal.h"
#include "codec/shared/h264_kernels.h"
#include "common/bit_reader.h"

namespace nqmvr::h264v {

namespace {

constexpr uint32_t FLAG_SIXTAP = 0x01;
constexpr uint32_t FLAG_FOURTAP = 0x02;
constexpr uint32_t FLAG_FULL_QP = 0x04;
constexpr uint32_t FLAG_8X8 = 0x08;
constexpr uint32_t FLAG_SYNTAX90 = 0x10;
constexpr uint32_t FLAG_FIELD = 0x20;
constexpr uint32_t FLAG_EFRAME = 0x40;
constexpr uint32_t FLAG_SINGLE_FIELD = 0x80;

int32_t MbCount(const H264DecContext* ctx) { return MbCols(ctx) * MbRows(ctx); }

// Puts the bottom field's newer pictures back when it leaves scope.
class NewerPicturesRestore {
 public:
  explicit NewerPicturesRestore(RefPictureSet* set) : set_(set) {
    if (set_) {
      y_ = set_->newerY;
      c1_ = set_->newerC1;
      c2_ = set_->newerC2;
    }
  }
  ~NewerPicturesRestore() { Restore(); }
  void Restore() {
    if (!set_) return;
    set_->newerY = y_;
    set_->newerC1 = c1_;
    set_->newerC2 = c2_;
    set_ = nullptr;
  }

 private:
  RefPictureSet* set_;
  uint8_t* y_ = nullptr;
  uint8_t* c1_ = nullptr;
  uint8_t* c2_ = nullptr;
};

void Deblock(H264DecContext* ctx) {
  DeblockPicture pic;
  pic.y = ctx->curY;
  pic.c1 = ctx->curC1;
  pic.c2 = ctx->curC2;
  pic.codedWidth = ctx->codedWidth;
  pic.codedHeight = ctx->codedHeight;
  pic.qp = ctx->qp;
  pic.picType = ctx->picType;
  pic.lfFullRange = ctx->lfFullRange;
  pic.syntaxVersion = ctx->syntaxVersion;
  pic.interlaced = ctx->interlaced;
  pic.encoderFlags = ctx->encoderFlags;
  pic.mbInfo = ctx->mbInfo;
  pic.mv = ctx->curRefSet->mv;
  pic.mvFwd = ctx->mvFwd;
  pic.mvBwd = ctx->mvBwd;
  pic.directMvFwd = ctx->directMvFwd;
  pic.directMvBwd = ctx->directMvBwd;
  pic.refIdxFwd = ctx->refIdxFwd;
  pic.refIdxBwd = ctx->refIdxBwd;
  pic.deblockMacroblock = ctx->routines->H264_deblockMacroblock;
  ctx->deblockPicture(&pic);
}

}  // namespace

void H264_eFrameUpdate(H264DecContext* ctx, uint32_t flags) {
  if (ctx->picType == PIC_I) {
    ctx->eFrameMode = 0;
    if (flags & FLAG_EFRAME) {
      ctx->eFrameMode = 1;
      ctx->eFrameState = 1;
      H264_printf("support e frame");
    }
  } else if (ctx->picType == PIC_P && ctx->eFrameMode && (flags & FLAG_EFRAME)) {
    if (ctx->eFrameState == 2) {
      ctx->eFrameState = 0;
      ctx->eFrameMode = 0;
    } else {
      ctx->eFrameState = 1;
    }
    H264_printf("e frame");
  }
}

int32_t H264_checkFrameHeader(H264DecContext* ctx, const FrameHeader* header) {
  ctx->qp = header->qp;
  ctx->encoderFlags = header->encoderFlags;
  ctx->lfIdc = header->lfIdc;
  if (ctx->lfIdc > 2) {
    H264_printf("ERROR! LFIdc %d is error\n", int(ctx->lfIdc));
    return 0;
  }
  switch (header->frameType) {
    case FRAME_TYPE_I:
      ctx->picType = PIC_I;
      if (header->encoderVersion > 7) {
        H264_printf("ERROR! new oranth h.264 jm encoder version");
        return 0;
      }
      if (ctx->encoderFlags & FLAG_SYNTAX90) {
        ctx->syntax90 = 1;
        ctx->syntaxVersion = 90;
      } else {
        ctx->syntax90 = 0;
        ctx->syntaxVersion = 20;
      }
      break;
    case FRAME_TYPE_P: ctx->picType = PIC_P; break;
    case FRAME_TYPE_B: ctx->picType = PIC_B; break;
    default: H264_printf("ERROR! picture type %x is error\n", unsigned(header->frameType)); return 0;
  }
  H264_eFrameUpdate(ctx, ctx->encoderFlags);
  if (((ctx->encoderFlags & FLAG_FIELD) != 0) != (ctx->interlaced != 0)) {
    H264_printf(H264V_MSG_FIELD_FLAG);
    return 0;
  }
  return 1;
}

int32_t H264_decodeFrame(H264DecContext* ctx, const FrameHeader* header, uint8_t* payload,
                         const PicturePlanes* out) {
  const bool cropped = (ctx->width & 15) != 0 || (ctx->height & 15) != 0 || ctx->cropY;
  PicturePlanes internal{ctx->cropY, ctx->cropC1, ctx->cropC2};
  const PicturePlanes* target = cropped ? &internal : out;
  if (!H264_checkFrameHeader(ctx, header)) return 0;
  const int32_t headerPicType = ctx->picType;

  // Without keepSingleField every frame's bit 7 says whether it carries one
  // field; with it, a single-field frame's setting sticks from then on.
  if (!ctx->keepSingleField)
    ctx->singleField = (header->encoderFlags & FLAG_SINGLE_FIELD) ? 1 : 0;
  else if (header->encoderFlags & FLAG_SINGLE_FIELD)
    ctx->singleField = 1;

  const uint32_t length = header->payloadLength;
  const bool twoFields = ctx->interlaced && !ctx->singleField;
  uint32_t topLength = length;
  if (twoFields) {
    // The top field ends where the bottom field starts.
    uint32_t offset = header->secondFieldOffset;
    if (offset < 1 || offset >= length) {
      H264_printf("Error! decode top field failed!\n");
      return 0;
    }
    topLength = offset;
  }
  if (!H264_decodePicture(ctx, payload, topLength, target, 0)) {
    H264_printf("Error! decode top field failed!\n");
    return 0;
  }
  if (twoFields) {
    uint32_t offset = header->secondFieldOffset;
    // The bottom field starts from the frame header's type, whatever the
    // top field's slice said.
    ctx->picType = headerPicType;
    if (!H264_decodePicture(ctx, payload + offset, length - offset, target, 1)) {
      H264_printf("Error! decode bottom field failed!\n");
      return 0;
    }
  }
  if (!ctx->keepSingleField && (header->encoderFlags & FLAG_SINGLE_FIELD) && ctx->interlaced)
    H264_doubleLines(ctx->routines->H264_averageLines, target, ctx->codedWidth, ctx->codedHeight);
  ctx->eFrameState = ctx->eFrameState == 1 ? 2 : 0;
  if (cropped) H264_cropCopy(ctx, out);
  return 1;
}

int32_t H264_decodePicture(H264DecContext* ctx, uint8_t* data, uint32_t length,
                           const PicturePlanes* target, int32_t bottom) {
  const int32_t framePicType = ctx->picType;
  if (ctx->syntax90 && H264_skipToSliceData(&data, &length, ctx->syntaxVersion) < 0) return 0;
  ctx->bits.reset(data, length);
  ctx->bottomField = bottom;
  if (ctx->syntax90) {
    if (!H264_readSliceHeader(ctx)) return 0;
  } else {
    // Only a syntax "90" slice header sets a chroma offset; none is left
    // over from one for the pictures of the other syntax.
    ctx->chromaMvOffset = 0;
  }

  // The bottom field of an I frame is predicted as a P field from the top
  // field of the same frame; its own newer pictures are put back on every
  // way out.
  const bool iBottom = framePicType == PIC_I && ctx->bottomField == 1;
  NewerPicturesRestore restore(iBottom && ctx->interlaced ? &ctx->refSet[1] : nullptr);
  if (iBottom) {
    ctx->picType = PIC_P;
    if (ctx->interlaced) {
      ctx->refSet[1].newerY = ctx->refSet[0].newerY;
      ctx->refSet[1].newerC1 = ctx->refSet[0].newerC1;
      ctx->refSet[1].newerC2 = ctx->refSet[0].newerC2;
    }
  }
  if (!H264_setupPicture(ctx, target, iBottom ? 1 : 0)) return 0;
  int32_t result = H264_decodeMacroblocks(ctx);
  if (ctx->picType != PIC_B || ctx->deblockB) Deblock(ctx);
  restore.Restore();
  if (ctx->picType != PIC_B) H264_updateReference(ctx);
  return result;
}

int32_t H264_setQuantTables(H264DecContext* ctx) {
  if (ctx->encoderFlags & FLAG_FULL_QP) {
    int32_t q = ctx->qp + (ctx->syntaxVersion == 20 ? 12 : 0);
    if (q < 0 || q > 51) return 0;
    if (ctx->encoderFlags & FLAG_8X8) {
      if (q < 12) return 0;
      ctx->lumaDequant = H264_standard8x8DequantRow(q);
    } else {
      ctx->lumaDequant = H264_standardDequantRow(q);
    }
    int32_t qc = H264_standardChromaQp(q);
    if (qc < 6) return 0;
    ctx->chromaDequant = H264_standardDequantRow(qc);
    return 1;
  }
  if (ctx->qp < -8 || ctx->qp > 39) return 0;
  ctx->lumaDequant = H264_olderDequantRow(ctx->qp);
  ctx->chromaDequant = H264_olderDequantRow(H264_olderChromaQp(ctx->qp));
  return 1;
}

void H264_choosePictureRoutines(H264DecContext* ctx) {
  if (ctx->syntaxVersion == 20) {
    ctx->readMacroblock = H264_JM20_readMacroblock;
    ctx->intra4x4Pred = H264_JM20_predictIntra4x4;
    ctx->intra8x8Pred = H264_JM20_predictIntra8x8;
    ctx->skipMacroblock = H264_JM20_reconstructSkip;
  } else {
    ctx->readMacroblock = H264_JM90_readMacroblock;
    ctx->intra4x4Pred = H264_JM90_predictIntra4x4;
    ctx->intra8x8Pred = H264_JM90_predictIntra8x8;
    ctx->skipMacroblock = H264_JM90_reconstructSkip;
  }
  if (ctx->encoderFlags & FLAG_FOURTAP)
    ctx->lumaMc = ctx->routines->H264_lumaFourTap16x16;
  else if (ctx->encoderFlags & FLAG_SIXTAP)
    ctx->lumaMc = ctx->routines->H264_lumaSixTap16x16;
  else
    ctx->lumaMc = ctx->routines->H264_lumaBilinear16x16;
  if (ctx->lfIdc == 0) {
    ctx->deblockPicture = ctx->routines->H264_deblockPictureLegacy;
    ctx->lfFullRange = 0;
  } else if (ctx->lfIdc == 1) {
    ctx->deblockPicture = H264_deblockPicture;
    ctx->lfFullRange = 0;
  } else {
    ctx->deblockPicture = H264_deblockPicture;
    ctx->lfFullRange = 1;
  }
}

int32_t H264_setupPicture(H264DecContext* ctx, const PicturePlanes* target, int32_t iBottom) {
  if (!H264_setQuantTables(ctx)) {
    H264_printf("Error! quant(%d) is error!\n", int(ctx->qp));
    return 0;
  }
  const size_t W = size_t(ctx->codedWidth);
  const size_t H = size_t(ctx->codedHeight);
  if (ctx->bottomField) {
    ctx->curY = target->y + W * H;
    ctx->curC1 = target->cb + W * H / 4;
    ctx->curC2 = target->cr + W * H / 4;
    ctx->curRefSet = &ctx->refSet[ctx->interlaced ? 1 : 0];
  } else {
    ctx->curY = target->y;
    ctx->curC1 = target->cb;
    ctx->curC2 = target->cr;
    ctx->curRefSet = &ctx->refSet[0];
  }
  const size_t mbs = size_t(MbCount(ctx));
  if (ctx->picType != PIC_I)
    std::memset(ctx->intraModes, 0, (ctx->encoderFlags & FLAG_8X8) ? mbs * 4 : mbs * 16);
  if (ctx->picType == PIC_B) {
    std::memset(ctx->mvFwd, 0, mbs * 4);
    std::memset(ctx->mvBwd, 0, mbs * 4);
    std::memset(ctx->directMvFwd, 0, mbs * 4);
    std::memset(ctx->directMvBwd, 0, mbs * 4);
    std::memset(ctx->refIdxFwd, 0xFF, mbs);
    std::memset(ctx->refIdxBwd, 0xFF, mbs);
    if (!ctx->bottomField) ++ctx->bIndex;
  } else {
    // Anchors start with no vectors; an I picture leaves none behind for the
    // direct prediction of the B pictures that follow it.
    std::memset(ctx->curRefSet->mv, 0, mbs * 4);
    std::memset(ctx->curRefSet->refIdx, 0xFF, mbs);
    ctx->bIndex = 0;
    if (ctx->picType == PIC_P && ctx->eFrameState == 1 && !iBottom)
      H264_swapRefPictures(ctx->curRefSet);
  }
  H264_choosePictureRoutines(ctx);
  return 1;
}

int32_t H264_decodeMacroblock(H264DecContext* ctx, int16_t* coeffs) {
  ctx->pixX = 16 * ctx->mbX;
  ctx->pixY = 16 * ctx->mbY;
  ctx->nnzOffset = NNZ_PER_MB * ctx->mbX;
  int32_t r = ctx->readMacroblock(ctx, coeffs);
  if (ctx->bits.overrun() && (ctx->picType == PIC_I || ctx->skipRun <= 0)) return -1;
  switch (r) {
    case 0: ctx->skipMacroblock(ctx); break;
    case 1: H264_reconstructBidirectional(ctx, coeffs); break;
    case 2: H264_reconstructMacroblock(ctx, coeffs); break;
    default:
      H264_printf("%d %d: need to trigger error concealment or something here\n", int(ctx->pixX),
                  int(ctx->pixY));
      return -1;
  }
  return 1;
}

int32_t H264_decodeMacroblocks(H264DecContext* ctx) {
  const size_t rowBytes = size_t(NNZ_PER_MB) * size_t(MbCols(ctx));
  if (ctx->syntax90) {
    std::swap(ctx->nnzAbove, ctx->nnzCur);
    std::memset(ctx->nnzCur, 0x80, rowBytes);
  }
  alignas(16) int16_t coeffs[384] = {};
  ctx->curMbInfo = ctx->mbInfo;
  ctx->skipRun = -1;
  for (ctx->mbY = 0; ctx->mbY < MbRows(ctx); ++ctx->mbY) {
    if (ctx->syntax90) {
      std::swap(ctx->nnzAbove, ctx->nnzCur);
      std::memset(ctx->nnzCur, 0, rowBytes);
    }
    for (ctx->mbX = 0; ctx->mbX < MbCols(ctx); ++ctx->mbX) {
      if (H264_decodeMacroblock(ctx, coeffs) != 1) return 0;
      ++ctx->curMbInfo;
    }
  }
  return 1;
}

void H264_swapRefPictures(RefPictureSet* set) {
  std::swap(set->olderY, set->newerY);
  std::swap(set->olderC1, set->newerC1);
  std::swap(set->olderC2, set->newerC2);
}

void H264_extendLumaBorders(const uint8_t* plane, uint8_t* dst, int32_t width, int32_t height) {
  h264k::copy_bordered_luma(dst, width + 64, plane, width, width, height);
}

void H264_extendChromaBorders(const uint8_t* plane, uint8_t* dst, int32_t width, int32_t height) {
  h264k::copy_bordered_chroma(dst, width + 32, plane, width, width, height);
}

void H264_updateReference(H264DecContext* ctx) {
  RefPictureSet* set = ctx->curRefSet;
  if (!ctx->eFrameMode || ctx->eFrameState == 2) H264_swapRefPictures(set);
  const int32_t W = ctx->codedWidth;
  const int32_t H = ctx->codedHeight;
  H264_extendLumaBorders(ctx->curY, set->newerY, W, H);
  H264_extendChromaBorders(ctx->curC1, set->newerC1, W / 2, H / 2);
  H264_extendChromaBorders(ctx->curC2, set->newerC2, W / 2, H / 2);
}

void H264_doubleLines(average_lines_fn* averageLines, const PicturePlanes* planes, int32_t width,
                      int32_t fieldHeight) {
  const size_t lumaField = size_t(width) * size_t(fieldHeight);
  averageLines(planes->y, planes->y + lumaField, width, fieldHeight);
  averageLines(planes->cb, planes->cb + lumaField / 4, width / 2, fieldHeight / 2);
  averageLines(planes->cr, planes->cr + lumaField / 4, width / 2, fieldHeight / 2);
}

namespace {
void CopyRows(uint8_t* dst, size_t dstStride, const uint8_t* src, size_t srcStride, size_t bytes,
              size_t rows) {
  for (size_t r = 0; r < rows; ++r) std::memcpy(dst + r * dstStride, src + r * srcStride, bytes);
}
}  // namespace

void H264_cropCopy(H264DecContext* ctx, const PicturePlanes* out) {
  const size_t cw = size_t(ctx->codedWidth);
  const size_t w = ctx->width;
  const size_t h = ctx->height;
  if (!ctx->interlaced) {
    CopyRows(out->y, w, ctx->cropY, cw, w, h);
    CopyRows(out->cb, w / 2, ctx->cropC1, cw / 2, w / 2, h / 2);
    CopyRows(out->cr, w / 2, ctx->cropC2, cw / 2, w / 2, h / 2);
    return;
  }
  const size_t ch = size_t(ctx->codedHeight);
  for (size_t f = 0; f < 2; ++f) {
    CopyRows(out->y + f * (h / 2) * w, w, ctx->cropY + f * ch * cw, cw, w, h / 2);
    CopyRows(out->cb + f * (h / 4) * (w / 2), w / 2, ctx->cropC1 + f * (ch / 2) * (cw / 2), cw / 2,
             w / 2, h / 4);
    CopyRows(out->cr + f * (h / 4) * (w / 2), w / 2, ctx->cropC2 + f * (ch / 2) * (cw / 2), cw / 2,
             w / 2, h / 4);
  }
}

}  // namespace nqmvr::h264v
