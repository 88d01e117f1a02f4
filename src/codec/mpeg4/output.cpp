// Copy of a decoded picture to the caller (cropped to the display size) and
// the replication of picture edges into the borders motion reads.
#include <cstring>

#include "codec/mpeg4/mpeg4_context.h"

namespace nqmvr::mpeg4 {

namespace {

// Copies a picture's display area into the caller's planes, whose rows are packed without gaps,
// and separately widens curPic by repeating its edge samples outward. The copy goes by the display
// size and the widening by the aligned size, so the replicated samples start outside the last
// whole macroblock.
void CopyPlane(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride,
               int32_t width, int32_t rows) {
  for (int32_t i = 0; i < rows; ++i) std::memcpy(dst + i * dstStride, src + i * srcStride, size_t(width));
}

void ExtendPlane(uint8_t* origin, int32_t stride, int32_t width, int32_t height, int32_t border) {
  for (int32_t i = 0; i < height; ++i) {
    uint8_t* row = origin + i * stride;
    std::memset(row - border, row[0], size_t(border));
    std::memset(row + width, row[width - 1], size_t(border));
  }
  // The sides are filled before this point, so copying whole widened rows up and down also fills
  // the four corners.
  const uint8_t* first = origin - border;
  const uint8_t* last = origin + (height - 1) * stride - border;
  for (int32_t i = 1; i <= border; ++i) {
    std::memcpy(origin - i * stride - border, first, size_t(width + 2 * border));
    std::memcpy(origin + (height - 1 + i) * stride - border, last, size_t(width + 2 * border));
  }
}

}  // namespace

void mpeg4_copy_output(const Mpeg4Context* ctx, const Mpeg4Picture& pic, const Mpeg4Picture& out) {
  const int32_t s = ctx->lumaStride, w = ctx->width, h = ctx->height;
  // The fields alternate row by row, so the bottom one starts at pic.y + s and each steps by 2 *
  // s. Chroma is copied as stored even when interlaced.
  if (ctx->interlaced)
    ctx->routines->mpeg4_deinterlace_output(pic.y, pic.y + s, out.y, w, h, 2 * s, w, 0);
  else
    CopyPlane(out.y, w, pic.y, s, w, h);
  CopyPlane(out.cb, w / 2, pic.cb, s / 2, w / 2, h / 2);
  CopyPlane(out.cr, w / 2, pic.cr, s / 2, w / 2, h / 2);
}

void mpeg4_extend_borders(Mpeg4Context* ctx) {
  const int32_t s = ctx->lumaStride;
  ExtendPlane(ctx->curPic.y, s, ctx->alignedWidth, ctx->alignedHeight, 16);
  ExtendPlane(ctx->curPic.cb, s / 2, ctx->alignedWidth / 2, ctx->alignedHeight / 2, 8);
  ExtendPlane(ctx->curPic.cr, s / 2, ctx->alignedWidth / 2, ctx->alignedHeight / 2, 8);
}

}  // namespace nqmvr::mpeg4
