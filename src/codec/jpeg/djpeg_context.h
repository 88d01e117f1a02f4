// The JPEG decoder's context, input state and internal stages.
#pragma once
#include <cstddef>
#include <cstdint>

#include "codec/jpeg/djpeg.h"
#include "codec/jpeg/djpeg_routines.h"

namespace nqmvr {

// One Huffman table as read from DHT, with the tables derived from it.
struct DjpegHuffTable {
  uint8_t bits[17];       // bits[l]: number of codes of length l (1..16)
  uint8_t huffval[256];   // symbols in code order
  int32_t maxcode[18];    // largest code of length l, -1 when none; [17] sentinel
  int32_t valoffset[17];  // huffval index of a code of length l minus the code
  int32_t lookNbits[256]; // code length for the next 8 bits, 0 when longer than 8
  uint8_t lookSym[256];   // symbol for the next 8 bits
};
static_assert(sizeof(DjpegHuffTable) == 1696);

struct DjpegContext {
  uint16_t width;
  uint16_t height;
  uint16_t quant[2][64];  // natural order
  DjpegHuffTable dcTables[2];
  DjpegHuffTable acTables[2];
  int32_t dcPred[3];      // Y, Cb, Cr
};
static_assert(sizeof(DjpegContext) == 7056);

inline constexpr uint32_t kDjpegMemSize = 8080;

// The decode call's input state. The marker reader moves `cur`; the bit
// reader continues from where the SOS segment ended.
//
// The bit reader fetches up to eight bytes at a time, but it meets a marker
// or the end of the data exactly when a reader that fills one byte at a time
// up to 25 bits, whenever it holds fewer bits than it is asked for, would
// meet it (that is when a damaged scan fails, and so which MCU fails):
// `bitsLeft` counts the bits that reader would hold, `bitsSpare` the bits
// fetched beyond them.
struct DjpegStream {
  uint64_t bitBuffer;  // unread bits from the top; below them zeros or the next byte's bits
  int32_t bitsLeft;
  const uint8_t* cur;
  const uint8_t* start;
  int32_t size;
  int32_t bitsSpare;
  int32_t stop;  // DJPEG_STOP_*: what ended the fetching at `cur`
};

inline constexpr int32_t DJPEG_STOP_NONE = 0;
inline constexpr int32_t DJPEG_STOP_END = 1;     // the data ran out
inline constexpr int32_t DJPEG_STOP_EOI = 2;     // EOI: zero bits follow for ever
inline constexpr int32_t DJPEG_STOP_MARKER = 3;  // any other marker: the MCU fails

// Marker reader answers (never leave DJPEG_Decode).
inline constexpr int32_t DJPEG_MARKER_SOS = 17;
inline constexpr int32_t DJPEG_MARKER_EOI = 18;
inline constexpr int32_t DJPEG_MARKER_ERR_SEGMENT = int32_t(0x80000010u);
inline constexpr int32_t DJPEG_MARKER_ERR_SOF = int32_t(0x80000011u);
inline constexpr int32_t DJPEG_MARKER_ERR_UNKNOWN = int32_t(0x80000012u);

// T.81 zigzag index -> natural (row-major) position.
extern const uint8_t kDjpegNaturalOrder[64];

inline constexpr size_t kDjpegRangeTableSize = 1408;
// Offset of sample value 0 (centre 128 after level shift) in the range table.
inline constexpr size_t kDjpegRangeCentre = 384;

int32_t DJPEG_read_markers(DjpegContext* ctx, DjpegStream* s);

int DJPEG_start_pass_huff_decoder(DjpegContext* ctx);
int jpeg_make_d_derived_tbl(int isDC, DjpegHuffTable* table);
void DJPEG_prepare_range_limit_table(uint8_t* table);

// Decoding tables for the scan, derived from the context's Huffman tables
// for one decode call: entry[p] for the next kDjpegFastBits bits p holds
//   bits 0-4   how many bits the entry decodes, 0 when the code is longer
//   bit 5      set when that includes the coefficient's extra bits
//   bits 8-15  the symbol
//   bits 16-31 with bit 5, the coefficient value (DC: its difference)
inline constexpr int kDjpegFastBits = 10;
struct DjpegFastTable {
  uint32_t entry[1 << kDjpegFastBits];
};
struct DjpegFastTables {
  DjpegFastTable dc[2];
  DjpegFastTable ac[2];
};
// From the tables that DJPEG_start_pass_huff_decoder has checked.
void DJPEG_build_fast_tables(const DjpegContext* ctx, DjpegFastTables* fast);

// Predictor index of each of the six blocks of an MCU.
inline constexpr uint8_t kDjpegMcuPredictor[6] = {0, 0, 0, 0, 1, 2};
// Answers DJPEG_OK, DJPEG_ERR_MCU (bad data or marker) or DJPEG_ERR_BUFFER
// (the scan ends before the MCU does). Writes only the coded coefficients:
// the blocks come cleared (the transform clears them).
int32_t DJPEG_decode_mcu(DjpegContext* ctx, const DjpegFastTables* fast, int16_t (*blocks)[64],
                         DjpegStream* s, const uint8_t* predictors);


}  // namespace nqmvr
