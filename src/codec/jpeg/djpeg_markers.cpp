// Marker reader: finds SOF, DHT, DQT and SOS ahead of the scan. It never
// looks at the last 128 bytes of the input; a marker must lie before that
// margin and every segment must end before it (SOF and SOS two bytes earlier).
#include <cstring>

#include "codec/jpeg/djpeg_context.h"
#include "platform/trace.h"

namespace nqmvr {

const uint8_t kDjpegNaturalOrder[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
    12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
    35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
    58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
};

namespace {

constexpr int32_t kMargin = 128;
constexpr int32_t kFrameMargin = 130;

// Byte-level reader over [start, start + limit): `pos` never passes `limit`
// without a check first.
struct MarkerInput {
  const uint8_t* data;
  int32_t pos;
  int32_t size;

  int32_t limit(int32_t margin) const { return size - margin; }
  uint8_t byte() { return data[pos++]; }
  uint16_t be16() {
    uint16_t v = uint16_t((data[pos] << 8) | data[pos + 1]);
    pos += 2;
    return v;
  }
  // Reads a segment's length and checks that the segment ends before the
  // margin; on success `end` is the offset just past the segment.
  bool segment(int32_t margin, int32_t* length, int32_t* end) {
    int32_t segStart = pos;
    *length = be16();
    *end = segStart + *length;
    return *end <= limit(margin);
  }
};

// Answers the next marker code, or -1 when the margin is reached first.
int32_t DJPEG_next_marker(MarkerInput* in) {
  const int32_t limit = in->limit(kMargin);
  for (;;) {
    while (in->pos < limit && in->byte() != 0xFF) {
    }
    while (in->pos < limit && in->data[in->pos] == 0xFF) ++in->pos;
    if (in->pos >= limit) return -1;
    uint8_t code = in->byte();
    if (code != 0) return code;
  }
}

bool DJPEG_get_sof(DjpegContext* ctx, MarkerInput* in) {
  int32_t length, end;
  if (!in->segment(kFrameMargin, &length, &end)) return false;
  in->pos += 1;  // sample precision
  uint16_t height = in->be16();
  uint16_t width = in->be16();
  uint8_t components = in->byte();
  ctx->height = height;
  ctx->width = width;
  if (height == 0 || width == 0 || (height & 15) || (width & 15) || components != 3) {
    platform::DiagnosticPrintf("\nERROR: does not surrported width or height or components numbers!");
    return false;
  }
  if (length != 17) {
    platform::DiagnosticPrintf("\nERROR: bad image length in SOF!");
    return false;
  }
  in->pos += 9;  // component ids, sampling factors and table selectors (fixed)
  return true;
}

bool DJPEG_get_sos(MarkerInput* in) {
  int32_t length, end;
  if (!in->segment(kFrameMargin, &length, &end)) return false;
  uint8_t ns = in->byte();
  if (length != 2 * ns + 6 || ns < 1 || ns > 4) {
    platform::DiagnosticPrintf("\nERROR: JERR_BAD_LENGTH in DJPEG_get_sos");
    return false;
  }
  if (ns != 3) {
    platform::DiagnosticPrintf("\nERROR: dose not support input components numbers(!= 3)!");
    return false;
  }
  in->pos += 6;  // component selectors and table selectors (fixed)
  uint8_t ss = in->byte();
  uint8_t se = in->byte();
  uint8_t ahal = in->byte();
  if (ss != 0 || se != 63 || ahal != 0) {
    platform::DiagnosticPrintf("\nERROR: JWRN_NOT_SEQUENTIAL");
    return false;
  }
  return true;
}

bool DJPEG_get_dht(DjpegContext* ctx, MarkerInput* in) {
  int32_t length, end;
  if (!in->segment(kMargin, &length, &end)) return false;
  int32_t remaining = length - 2;
  while (remaining > 16) {
    uint8_t classIndex = in->byte();
    uint32_t tableClass = classIndex >> 4;
    uint32_t index = classIndex & 15;
    if (tableClass >= 2 || index >= 2) {
      platform::DiagnosticPrintf("\nERROR: JERR_DHT_INDEX ");
      return false;
    }
    DjpegHuffTable* t = tableClass == 0 ? &ctx->dcTables[index] : &ctx->acTables[index];
    t->bits[0] = 0;
    int32_t count = 0;
    for (int l = 1; l <= 16; ++l) {
      t->bits[l] = in->byte();
      count += t->bits[l];
    }
    remaining -= 17;
    if (count > 256 || count > remaining) {
      platform::DiagnosticPrintf("\nERROR: JERR_DHT_INDEX");
      return false;
    }
    std::memcpy(t->huffval, in->data + in->pos, size_t(count));
    in->pos += count;
    remaining -= count;
  }
  if (remaining != 0) {
    platform::DiagnosticPrintf("\nERROR: JERR_BAD_LENGTH int function DJPEG_get_dht");
    return false;
  }
  return true;
}

bool DJPEG_get_dqt(DjpegContext* ctx, MarkerInput* in) {
  int32_t length, end;
  if (!in->segment(kMargin, &length, &end)) return false;
  int32_t remaining = length - 2;
  while (remaining > 0) {
    uint8_t precIndex = in->byte();
    uint32_t index = precIndex & 15;
    if (index >= 2) {
      platform::DiagnosticPrintf("\nERROR: JERR_DQT_INDEX");
      return false;
    }
    bool wide = (precIndex >> 4) != 0;
    int32_t tableBytes = 1 + (wide ? 128 : 64);
    // A table that does not fit the segment can never leave `remaining` at
    // 0; refuse it before reading past the segment.
    if (tableBytes > remaining) break;
    uint16_t* q = ctx->quant[index];
    for (int k = 0; k < 64; ++k) q[kDjpegNaturalOrder[k]] = wide ? in->be16() : in->byte();
    remaining -= tableBytes;
  }
  if (remaining != 0) {
    platform::DiagnosticPrintf("\nERROR: JERR_BAD_LENGTH int function DJPEG_get_dqt");
    return false;
  }
  return true;
}

bool DJPEG_skip_variable(MarkerInput* in) {
  int32_t length, end;
  if (!in->segment(kMargin, &length, &end)) return false;
  if (end > in->pos) in->pos = end;  // a length below 2 covers only itself
  return true;
}

}  // namespace

int32_t DJPEG_read_markers(DjpegContext* ctx, DjpegStream* s) {
  MarkerInput in{s->start, int32_t(s->cur - s->start), s->size};
  int32_t result;
  for (;;) {
    int32_t code = DJPEG_next_marker(&in);
    if (code < 0) {
      result = DJPEG_MARKER_ERR_SEGMENT;
      break;
    }
    bool ok = true;
    if (code == 0x01 || (code >= 0xD0 && code <= 0xD8)) {
      continue;
    } else if (code == 0xC0 || code == 0xC1) {
      ok = DJPEG_get_sof(ctx, &in);
    } else if (code >= 0xC2 && code <= 0xCF && code != 0xC4 && code != 0xCC) {
      platform::DiagnosticPrintf("\nERROR: JERR_SOF_UNSUPPORTED");
      result = DJPEG_MARKER_ERR_SOF;
      break;
    } else if (code == 0xC4) {
      ok = DJPEG_get_dht(ctx, &in);
    } else if (code == 0xCC || code == 0xDC || (code >= 0xE0 && code <= 0xEF) || code == 0xFE) {
      ok = DJPEG_skip_variable(&in);
    } else if (code == 0xD9) {
      result = DJPEG_MARKER_EOI;
      break;
    } else if (code == 0xDA) {
      result = DJPEG_get_sos(&in) ? DJPEG_MARKER_SOS : DJPEG_MARKER_ERR_SEGMENT;
      break;
    } else if (code == 0xDB) {
      ok = DJPEG_get_dqt(ctx, &in);
    } else {
      platform::DiagnosticPrintf("\nERROR: JERR_UNKNOWN_MARKER");
      result = DJPEG_MARKER_ERR_UNKNOWN;
      break;
    }
    if (!ok) {
      result = DJPEG_MARKER_ERR_SEGMENT;
      break;
    }
  }
  s->cur = s->start + in.pos;
  return result;
}

}  // namespace nqmvr
