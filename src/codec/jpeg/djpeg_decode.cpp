// Entry points and the decode driver: headers, checks on the output, then
// the MCUs row by row straight into the planes (the last MCU row through
// tiles, so that only the displayed rows are written).
#include <cstring>

#include "codec/jpeg/djpeg_context.h"
#include "common/cpu_level.h"
#include "platform/trace.h"

namespace nqmvr {

int32_t DJPEG_GetMemSize(DjpegMem* mem) {
  if (!mem) return DJPEG_ERR_NULL;
  mem->size = kDjpegMemSize;
  return DJPEG_OK;
}

int32_t DJPEG_Create(DjpegMem* mem, DjpegContext** context) {
  if (!mem || !mem->memory || !context) return DJPEG_ERR_NULL;
  if (mem->size < sizeof(DjpegContext)) return DJPEG_ERR_BUFFER;
  *context = static_cast<DjpegContext*>(mem->memory);
  return DJPEG_OK;
}

namespace {

bool DJPEG_start_decompress(DjpegContext* ctx, DjpegStream* s) {
  std::memset(ctx, 0, sizeof(*ctx));
  if (DJPEG_read_markers(ctx, s) != DJPEG_MARKER_SOS) {
    platform::DiagnosticPrintf("\nERROR: didn't found SOS(marker of start of scanline)!");
    return false;
  }
  if (!DJPEG_start_pass_huff_decoder(ctx)) {
    platform::DiagnosticPrintf("\nERROR: DJPEG_start_pass_huff_decoder failed!");
    return false;
  }
  s->bitBuffer = 0;
  s->bitsLeft = 0;
  s->bitsSpare = 0;
  s->stop = DJPEG_STOP_NONE;
  return true;
}

struct Planes {
  uint8_t* y;
  uint8_t* cb;
  uint8_t* cr;
  uint32_t lumaStride;
  uint32_t chromaStride;
};

// MCU column i of a full MCU row j: everything goes straight to the planes.
void WriteMcu(djpeg_idct_fn* idct, const DjpegContext* ctx, int16_t (*blocks)[64],
              const Planes& p, uint32_t i, uint32_t j, const uint8_t* range) {
  uint8_t* y0 = p.y + size_t(16 * j) * p.lumaStride;
  uint8_t* y8 = y0 + size_t(8) * p.lumaStride;
  idct(blocks[0], y0, 16 * i, p.lumaStride, ctx->quant[0], range);
  idct(blocks[1], y0, 16 * i + 8, p.lumaStride, ctx->quant[0], range);
  idct(blocks[2], y8, 16 * i, p.lumaStride, ctx->quant[0], range);
  idct(blocks[3], y8, 16 * i + 8, p.lumaStride, ctx->quant[0], range);
  size_t chromaRow = size_t(8 * j) * p.chromaStride;
  idct(blocks[4], p.cb + chromaRow, 8 * i, p.chromaStride, ctx->quant[1], range);
  idct(blocks[5], p.cr + chromaRow, 8 * i, p.chromaStride, ctx->quant[1], range);
}

// MCU column i of the last MCU row, of which only `rows` luma rows (and
// rows / 2 chroma rows) are displayed.
void WriteLastRowMcu(djpeg_idct_fn* idct, const DjpegContext* ctx, int16_t (*blocks)[64],
                     const Planes& p, uint32_t i, uint32_t j, uint32_t rows, const uint8_t* range) {
  uint8_t luma[16 * 16];
  uint8_t cb[64], cr[64];
  idct(blocks[0], luma, 0, 16, ctx->quant[0], range);
  idct(blocks[1], luma, 8, 16, ctx->quant[0], range);
  idct(blocks[2], luma + 8 * 16, 0, 16, ctx->quant[0], range);
  idct(blocks[3], luma + 8 * 16, 8, 16, ctx->quant[0], range);
  idct(blocks[4], cb, 0, 8, ctx->quant[1], range);
  idct(blocks[5], cr, 0, 8, ctx->quant[1], range);
  for (uint32_t r = 0; r < rows; ++r)
    std::memcpy(p.y + size_t(16 * j + r) * p.lumaStride + 16 * i, luma + 16 * r, 16);
  for (uint32_t r = 0; r < rows / 2; ++r) {
    size_t at = size_t(8 * j + r) * p.chromaStride + 8 * i;
    std::memcpy(p.cb + at, cb + 8 * r, 8);
    std::memcpy(p.cr + at, cr + 8 * r, 8);
  }
}

}  // namespace

int32_t DJPEG_Decode(DjpegContext* ctx, const DjpegIo* io) {
  if (!ctx || !io || !io->input || !io->output) return DJPEG_ERR_NULL;
  DjpegStream s{0, 0, io->input, io->input, io->inputLength, 0, DJPEG_STOP_NONE};

  if (!DJPEG_start_decompress(ctx, &s)) {
    platform::DiagnosticPrintf("\nERROR: DJPEG_start_decompress() failed!");
    return DJPEG_ERR_HEADER;
  }
  const uint32_t width = ctx->width;
  const uint32_t height = ctx->height;
  platform::DiagnosticPrintf("width = %d height = %d\n", int(width), int(height));

  // Products in 64 bits: coded sizes up to 65535 overflow 32.
  const uint64_t capacity = io->outputCapacity;
  if (capacity < uint64_t(width) * height * 3 / 2 ||
      capacity < uint64_t(io->displayWidth) * io->displayHeight * 3 / 2) {
    platform::DiagnosticPrintf("\nERROR: dst buf size does not enough! ");
    return DJPEG_ERR_BUFFER;
  }
  const uint32_t displayHeight = io->displayHeight;
  if (displayHeight > height || displayHeight < uint32_t(height - 16)) {
    platform::DiagnosticPrintf("ERROR: invalid input display height.\n");
    return DJPEG_ERR_HEADER;
  }

  uint8_t range[kDjpegRangeTableSize];
  DJPEG_prepare_range_limit_table(range);

  // The area fits a 32-bit size_t, but five times it need not.
  const size_t area = size_t(io->displayWidth) * io->displayHeight;
  Planes p{io->output, io->output + area + area / 4, io->output + area, width, width / 2};

  DjpegFastTables fast;
  DJPEG_build_fast_tables(ctx, &fast);

  djpeg_idct_fn* const idct = DJPEG_routinesFor(CpuFeatures()).DJPEG_idct;
  // Cleared once: the transform clears each block as it reads it.
  alignas(16) int16_t blocks[6][64] = {};
  const uint32_t mcuRows = height / 16;
  const uint32_t mcuCols = width / 16;
  const uint32_t lastRows = displayHeight - (height - 16);
  for (uint32_t j = 0; j < mcuRows; ++j) {
    const bool last = j + 1 == mcuRows;
    for (uint32_t i = 0; i < mcuCols; ++i) {
      int32_t r = DJPEG_decode_mcu(ctx, &fast, blocks, &s, kDjpegMcuPredictor);
      if (r != DJPEG_OK) return r == DJPEG_ERR_BUFFER ? DJPEG_ERR_BUFFER : DJPEG_ERR_MCU;
      if (!last)
        WriteMcu(idct, ctx, blocks, p, i, j, range);
      else
        WriteLastRowMcu(idct, ctx, blocks, p, i, j, lastRows, range);
    }
  }
  return DJPEG_OK;
}

}  // namespace nqmvr
