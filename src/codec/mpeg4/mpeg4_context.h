// The MPEG-4 decoder's state record and what its stages share.
#pragma once
#include <cstdint>

#include "codec/mpeg4/mpeg4dec.h"
#include "codec/mpeg4/routine_slots.h"
#include "common/bit_reader.h"

namespace nqmvr {

namespace mpeg4 {

// Three plane pointers at the top-left visible sample of each plane.
struct Mpeg4Picture {
  uint8_t* y;
  uint8_t* cb;
  uint8_t* cr;
};

inline constexpr int32_t MB_INTER = 0;
inline constexpr int32_t MB_INTER_Q = 1;
inline constexpr int32_t MB_INTER4V = 2;
inline constexpr int32_t MB_INTRA = 3;
inline constexpr int32_t MB_INTRA_Q = 4;
inline constexpr int32_t MB_NOT_CODED = 16;

struct Mpeg4MbInfo {
  int32_t mbType;
  int32_t mbQuant;
  int32_t cbp;  // bit 5 = block 0 ... bit 0 = block 5 (Cr)
  int32_t dctType;
};

struct Mpeg4Mv {
  int16_t x;
  int16_t y;
};

// Per block: [0] reconstructed DC, [1..7] first-row levels, [8..14]
// first-column levels, [15] prediction direction (0 none, 1 above, 2 left).
struct Mpeg4AcDcBlock {
  int16_t v[16];
};

inline constexpr int32_t VOP_I = 0;
inline constexpr int32_t VOP_P = 1;
inline constexpr int32_t VOP_B = 2;

// Decodes `count` inter blocks from `blocks` on, dequantised on the fly.
typedef void inter_coeff_fn(MsbBitReader* reader, int16_t* blocks, int32_t count,
                            const uint8_t* scan, int32_t q, const int16_t* interMatrix);

struct Mpeg4GroupRecord {
  const uint8_t* data;  // payload
  uint32_t length;      // payload bytes
  int32_t frameType;    // low 16 bits of the header's frameType; then vopCodingType
  Mpeg4Picture out;
  const uint8_t* watermarkData;
  int32_t watermarkLength;
};

}  // namespace mpeg4

struct Mpeg4Context {
  int64_t vopTime;
  int64_t secondsBase;
  int64_t pastSecondsBase;
  int64_t anchorTime;
  int32_t trd;
  int32_t trb;
  int32_t timeResolution;
  int32_t timeIncrementBits;
  // The payload being decoded; positions count from its first byte.
  MsbBitReader reader;
  int16_t* coeffs;  // six blocks, 128-aligned
  mpeg4::Mpeg4Mv* mvCur;
  mpeg4::Mpeg4Mv* mvRef;
  int32_t quant;
  int32_t quantPrecision;
  int32_t roundingType;
  int32_t fcodeForward;
  int32_t fcodeBackward;
  int32_t intraDcThreshold;
  int32_t alternateVerticalScan;
  int16_t* quantMatrices;  // intra then inter weights, raster order
  int32_t quarterSample;
  int32_t interlaced;
  int32_t vopCodingType;
  int32_t bDecodeNum;
  uint32_t postFilterFlags;
  uint8_t* watermarkBuf;
  int32_t watermarkLength;
  int32_t watermarkByteIndex;
  int32_t watermarkBitIndex;
  uint8_t watermarkAccum;
  int32_t watermarkDetect;
  int32_t alignedWidth;
  int32_t alignedHeight;
  int32_t lumaStride;
  int32_t paddedHeight;
  int32_t width;
  int32_t height;
  int32_t mbWidth;
  int32_t mbHeight;
  uint32_t watermarkCapacity;  // bytes of watermarkBuf
  mpeg4::Mpeg4Picture curPic;
  mpeg4::Mpeg4Picture lastAnchor;
  mpeg4::Mpeg4Picture prevAnchor;
  mpeg4::Mpeg4Picture filterPic;
  mpeg4::Mpeg4MbInfo* mbInfoCur;
  mpeg4::Mpeg4MbInfo* mbInfoRef;
  mpeg4::Mpeg4AcDcBlock* acdcRowCur;
  mpeg4::Mpeg4AcDcBlock* acdcRowPrev;
  const mpeg4::Mpeg4RoutineSlots* routines;  // the table chosen at creation
  mpeg4::dequant_intra_fn* intraDequant;
  mpeg4::inter_coeff_fn* interCoeffDecode;
};

namespace mpeg4 {

// ---- headers (stream_headers.cpp) ----
int32_t mpeg4_read_headers(Mpeg4Context* ctx);
int32_t mpeg4_next_start_code(MsbBitReader* r);
int32_t mpeg4_bit_length(uint32_t x);
void mpeg4_read_matrix(MsbBitReader* r, uint8_t* matrix);
extern const int32_t kIntraDcThresholdTable[8];

// ---- macroblock loops (macroblock_intra.cpp, macroblock_inter.cpp) ----
int32_t mpeg4_decode_i_vop(Mpeg4Context* ctx);
int32_t mpeg4_decode_p_vop(Mpeg4Context* ctx);
// ---- B-VOPs (macroblock_b.cpp) ----
int32_t mpeg4_decode_b_vop(Mpeg4Context* ctx);
int32_t mpeg4_read_video_packet_header(Mpeg4Context* ctx, int32_t* quantOut);
int32_t mpeg4_check_resync(const MsbBitReader* r, int32_t extraZeros);
// True when the byte position has passed the payload's end.
inline bool mpeg4_past_end(const MsbBitReader* r) { return r->byte_pos() > r->length; }

// ---- texture (texture.cpp) ----
void mpeg4_decode_intra_mb(Mpeg4Context* ctx, const Mpeg4MbInfo* mb, int32_t col, int32_t row,
                           int32_t acPred, int32_t packetStart);
void mpeg4_decode_inter_mb(Mpeg4Context* ctx, int32_t col, int32_t row, const Mpeg4MbInfo* mb);
inter_coeff_fn mpeg4_decode_inter_coeffs_h263;
inter_coeff_fn mpeg4_decode_inter_coeffs_mpeg;
void mpeg4_set_intra_matrix(int16_t* matrices, const uint8_t* m);
void mpeg4_set_inter_matrix(int16_t* matrices, const uint8_t* m);
void mpeg4_default_matrices(int16_t* matrices);
int32_t mpeg4_luma_dc_scale(int32_t q);
int32_t mpeg4_chroma_dc_scale(int32_t q);

// ---- motion (motion.cpp) ----
void mpeg4_predict_mb(Mpeg4Context* ctx, const Mpeg4MbInfo* mb, const Mpeg4Mv* mv, int32_t col,
                      int32_t row, int32_t refSelect);

// ---- output (output.cpp) ----
void mpeg4_copy_output(const Mpeg4Context* ctx, const Mpeg4Picture& pic, const Mpeg4Picture& out);
void mpeg4_extend_borders(Mpeg4Context* ctx);

// ---- post-filter (post_filter.cpp) ----
// Filters (when postFilterFlags asks for it) and copies the picture out.
void mpeg4_output_frame(Mpeg4Context* ctx, const Mpeg4Picture& pic, const Mpeg4Picture& out);
void mpeg4_deblock_picture(const Mpeg4RoutineSlots& slots, const Mpeg4Picture& pic, int32_t s,
                           int32_t mbw, int32_t mbh, uint32_t flags, int32_t q);
// One line of ten samples `step` apart; `edge` is the sample after the edge.
void mpeg4_deblock_edge(uint8_t* edge, int32_t step, int32_t q, int32_t variant);
void mpeg4_copy_picture(const Mpeg4Picture& dst, const Mpeg4Picture& src, int32_t s, int32_t rows);

}  // namespace mpeg4
}  // namespace nqmvr
