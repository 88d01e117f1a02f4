// The frame layer: header search, the staged copy of each frame into a frame
// buffer (header, side information, main data, trailing bytes) and the Layer
// III bit reservoir.
#include <cstring>

#include "codec/audio/mpa/mpadec_context.h"
#include "common/bytes.h"

namespace nqmvr {
namespace {

int32_t side_info_size(const MpadecFrameHeader& h) {
  int32_t size;
  if (h.lsf)
    size = h.channels == 1 ? 9 : 17;
  else
    size = h.channels == 1 ? 17 : 32;
  return size + (h.errorProtection ? 2 : 0);
}

uint8_t* current_buffer(MpadecContext* ctx) { return ctx->frameBuffers[ctx->bufferIndex]; }

// Bytes in the current frame buffer behind its look-back area.
int32_t bytes_in_buffer(MpadecContext* ctx) {
  int32_t size = int32_t(ctx->wordPointer) - int32_t(kMpadecLookBack);
  if (size < 0 || size > int32_t(kMpadecFrameSpace)) {
    ctx->wordPointer = kMpadecLookBack;
    size = 0;
  }
  return size;
}

// Header stage: 2 while no header can be taken (or for the first frame
// after creation or a flush), 1 when the frame's header has been read.
int32_t header_stage(MpadecContext* ctx) {
  int32_t match = (ctx->oldFrameSize == -1 || ctx->needSync) ? 0 : 1;
  if (!match) ctx->needSync = 0;
  int32_t skip = MPADEC_sync(ctx, match);
  if (skip < 0) return MPADEC_NEED_MORE;
  uint32_t junk = 0;
  if (skip > 0) {
    // Bytes between frames extend the previous frame's data (the reservoir).
    ctx->oldFreeFormat = 0;
    ctx->needSync = 1;
    uint32_t bytes = uint32_t(skip);
    uint32_t size = uint32_t(bytes_in_buffer(ctx));
    if (size + bytes > kMpadecFrameSpace) {
      uint32_t drop = size + bytes - kMpadecFrameSpace;
      MPADEC_skip_bytes(ctx, drop);
      bytes -= drop;
    }
    junk = MPADEC_copy_bytes(ctx, bytes, current_buffer(ctx) + ctx->wordPointer);
    if (ctx->oldFrameSize != -1) ctx->oldFrameSize += int32_t(junk);
  }
  if (ctx->queuedBytes < 4) return MPADEC_NEED_MORE;
  uint8_t hb[4];
  MPADEC_copy_bytes(ctx, 4, hb);
  ctx->headerWord = load_be32(hb);
  MPADEC_parse_header(&ctx->frameHeader, ctx->headerWord);
  ctx->frameSize = ctx->frameHeader.frameBytes;
  ctx->freeFormat = ctx->frameSize == 0;
  ctx->headerParsed = 1;
  ctx->sideInfoSize = side_info_size(ctx->frameHeader);
  ctx->prevDataEnd = int32_t(ctx->wordPointer + junk);
  ctx->bufferIndex ^= 1;
  ctx->reservoirHeld[ctx->bufferIndex] = 0;
  ctx->wordPointer = kMpadecLookBack;
  ctx->bitIndex = 0;
  if (ctx->oldFrameSize == -1) return MPADEC_NEED_MORE;
  return MPADEC_OK;
}

}  // namespace

bool MPADEC_set_backstep(MpadecContext* ctx, uint32_t mainDataBegin) {
  // The main-data stream of the previous frame buffer runs contiguously from
  // its reservoir copy through its own main data to its end.
  int32_t other = ctx->bufferIndex ^ 1;
  const uint8_t* src = ctx->frameBuffers[other];
  int32_t streamStart = int32_t(kMpadecLookBack) + ctx->oldSideInfoSize - ctx->reservoirHeld[other];
  int32_t streamEnd = ctx->prevDataEnd;
  int32_t avail = 0;
  if (ctx->oldFrameSize != -1 && streamStart >= 0 && streamEnd > streamStart &&
      streamEnd <= int32_t(kMpadecFrameBufferSize))
    avail = streamEnd - streamStart;
  int32_t keep = avail < int32_t(kMpadecLookBack) - 1 ? avail : int32_t(kMpadecLookBack) - 1;
  uint8_t* dst = current_buffer(ctx) + ctx->wordPointer;
  if (keep > 0) std::memcpy(dst - keep, src + streamEnd - keep, size_t(keep));
  ctx->reservoirHeld[ctx->bufferIndex] = keep;
  ctx->bitIndex = 0;
  if (int32_t(mainDataBegin) > keep) return false;
  ctx->wordPointer -= mainDataBegin;
  return true;
}

int32_t MPADEC_decode_frame(MpadecContext* ctx, const uint8_t* input, uint32_t length,
                            uint8_t* output, uint32_t* outputBytes) {
  if (!MPADEC_add_chunk(ctx, input, length)) {
    MPADEC_flush_queue(ctx);
    ctx->headerParsed = ctx->sideParsed = ctx->dataParsed = 0;
    ctx->needSync = 1;
    ctx->oldFrameSize = -1;
    return MPADEC_ERR_QUEUE_FULL;
  }
  int32_t result = MPADEC_NEED_MORE;
  if (!ctx->headerParsed) {
    int32_t r = header_stage(ctx);
    if (r != MPADEC_OK) return r;
  }
  const MpadecFrameHeader& h = ctx->frameHeader;
  uint8_t* buf = current_buffer(ctx);
  if (!ctx->sideParsed) {
    if (h.layer == 3) {
      if (ctx->queuedBytes < uint32_t(ctx->sideInfoSize)) return result;
      MPADEC_copy_bytes(ctx, uint32_t(ctx->sideInfoSize), buf + ctx->wordPointer);
      MsbBitReader bits(buf + ctx->wordPointer, uint32_t(ctx->sideInfoSize));
      if (h.errorProtection) bits.skip(16);
      int32_t need = MPADEC_layer3_side_info(ctx, &bits);
      int32_t size = ((need < 0 ? 0 : need) + 7) / 8;
      // Main data never reach into the next frame's bytes.
      int32_t room = ctx->frameSize - ctx->sideInfoSize;
      if (!ctx->freeFormat && size > room) size = room < 0 ? 0 : room;
      ctx->mainDataSize = size;
      ctx->wordPointer += uint32_t(ctx->sideInfoSize);
    } else {
      if (ctx->queuedBytes < uint32_t(ctx->frameSize)) return result;
      ctx->mainDataSize = ctx->frameSize;
      ctx->sideInfoSize = 0;
    }
    ctx->sideParsed = 1;
  }
  if (!ctx->dataParsed) {
    if (ctx->queuedBytes < uint32_t(ctx->mainDataSize)) return result;
    uint32_t start = kMpadecLookBack + uint32_t(ctx->sideInfoSize);
    MPADEC_copy_bytes(ctx, uint32_t(ctx->mainDataSize), buf + start);
    *outputBytes = 0;
    if (h.layer == 2) {
      MsbBitReader bits(buf + start, uint32_t(ctx->mainDataSize));
      if (h.errorProtection) bits.skip(16);
      MPADEC_layer2_decode(ctx, &bits, output, outputBytes);
    } else {
      ctx->wordPointer = start;
      MPADEC_layer3_decode(ctx, output, outputBytes);
    }
    ctx->dataParsed = 1;
    ctx->wordPointer = start + uint32_t(ctx->mainDataSize);
    result = MPADEC_OK;
  }
  if (ctx->freeFormat) {
    if (ctx->oldFreeFormat) {
      ctx->frameSize = ctx->oldFrameSizeNoPadding + h.padding;
    } else {
      int32_t next = MPADEC_sync(ctx, 1);
      if (next < 0) return result;
      ctx->frameSize = next + ctx->sideInfoSize + ctx->mainDataSize;
      ctx->oldFrameSizeNoPadding = ctx->frameSize - h.padding;
    }
  }
  int32_t n = ctx->frameSize - ctx->sideInfoSize - ctx->mainDataSize;
  if (n > int32_t(ctx->queuedBytes)) return result;
  if (n > 0) {
    int32_t size = bytes_in_buffer(ctx);
    if (size + n > int32_t(kMpadecFrameSpace)) {
      int32_t excess = size + n - int32_t(kMpadecFrameSpace);
      MPADEC_skip_bytes(ctx, uint32_t(excess));
      n -= excess;
      ctx->frameSize -= excess;
    }
    MPADEC_copy_bytes(ctx, uint32_t(n), buf + ctx->wordPointer);
    ctx->wordPointer += uint32_t(n);
  }
  ctx->oldFrameSize = ctx->frameSize;
  ctx->oldFreeFormat = ctx->freeFormat;
  ctx->oldSideInfoSize = ctx->sideInfoSize;
  ctx->frameSize = 0;
  ctx->headerParsed = ctx->sideParsed = ctx->dataParsed = 0;
  return result;
}

}  // namespace nqmvr
