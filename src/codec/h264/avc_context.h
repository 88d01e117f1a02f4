// The constrained H.264 decoder's one state record, laid out at the first
// 64-byte boundary of the caller's block, and the routines that set it up
// and carve every array and picture out of that block.
#pragma once
#include <cstddef>
#include <cstdint>

#include "codec/h264/avc_decoder.h"
#include "codec/h264/avc_slots.h"
#include "common/arena.h"
#include "common/bit_reader.h"
#include "common/frame_records.h"

namespace nqmvr {

// The bit reader over one NAL unit's bytes: the library's MSB-first reader
// (reads past the end give zero bits and set its overrun flag).
using AvcBitReader = MsbBitReader;

// One two-level coefficient-token lookup table inside `vlcMem`. An entry is
// two int16: value and length.
struct AvcVlcTable {
  int32_t rootBits = 0;
  int16_t (*entries)[2] = nullptr;
  int32_t used = 0;
  int32_t allocated = 0;
};

// The two anchors of one parity and the planes the current picture predicts
// from. Luma pictures carry a 32-sample border on every side (stride
// refStride), chroma pictures a 16-sample border (stride refStride / 2); the
// plane pointers point at the bordered picture's first byte.
struct AvcRefPictureSet {
  uint8_t* olderY = nullptr;  // the anchor before the last one
  uint8_t* olderC1 = nullptr;
  uint8_t* olderC2 = nullptr;
  uint8_t* newerY = nullptr;  // the last anchor
  uint8_t* newerC1 = nullptr;
  uint8_t* newerC2 = nullptr;
  uint8_t* list0Y = nullptr;
  uint8_t* list1Y = nullptr;
  uint8_t* list0C1 = nullptr;
  uint8_t* list1C1 = nullptr;
  uint8_t* list0C2 = nullptr;
  uint8_t* list1C2 = nullptr;
  // The current macroblock's position in list0Y, list1Y, list0C1, list1C1,
  // list0C2, list1C2.
  uint8_t* curMbRef[6] = {};
  int8_t* refIdx = nullptr;  // per 8x8 block of the newer anchor: 0 vector, -1 none
  int16_t* mv = nullptr;     // two per 8x8 block of the newer anchor
  int32_t refStride = 0;
};

// The per-context routines, set once at set-up: intra predictors (4x4 by
// mode 0..8, chroma by mode 0..3, 16x16 DC, horizontal, vertical, plane),
// vector readers, temporal-direct builders, vector range checks and
// motion-compensation drivers by partition shape (16x16, 16x8, 8x16, 8x8).
using AvcIntraPredFn = void (*)(uint8_t* dst, int32_t avail, int32_t stride);
using AvcMvdReaderFn = int (*)(AvcContext* ctx, uint16_t typeWord, int32_t lists);
using AvcDirectFn = void (*)(AvcContext* ctx);
using AvcMvRangeFn = int (*)(const AvcContext* ctx, int32_t lists);
using AvcMcDriverFn = void (*)(AvcContext* ctx);
struct AvcContextRoutines {
  AvcIntraPredFn pred4x4[9];
  AvcIntraPredFn predChroma[4];
  AvcIntraPredFn pred16[4];
  AvcMvdReaderFn mvd[4];
  AvcDirectFn direct[4];
  AvcMvRangeFn mvRange[4];
  AvcMcDriverFn mc[4];
};
static_assert(sizeof(AvcContextRoutines) == 33 * sizeof(void*));

// The largest picture side the decoder takes.
inline constexpr uint32_t kAvcMaxDimension = 8192;
// Bytes of the coefficient-token table pool.
inline constexpr uint32_t kAvcVlcPoolBytes = 9216;

struct AvcContext {
  int32_t qp;
  int32_t picType;  // 0 P, 1 B, 2 I
  int32_t codedWidth;
  int32_t codedHeight;  // the field height when interlaced
  uint32_t width;
  uint32_t height;  // of the whole frame
  int32_t mbY, mbX, pixY, pixX;
  int32_t cbp;
  int32_t skipRun;
  uint32_t interlaced;
  int32_t bottomField;
  uint32_t singleField;
  uint32_t keepSingleField;
  int32_t chromaMvOffset;
  int32_t lfIdc;
  uint32_t encoderFlags;
  int32_t trp;
  int32_t trCurrent, trLastRef;
  int32_t directScale;
  uint32_t eFrameMode, eFrameState;
  uint32_t deblockB;
  uint32_t postFilter;
  int32_t bDecodeNum;
  int32_t qpMax, qpMin;
  const int16_t* lumaDequant;
  const int16_t* chromaDequant;
  uint32_t watermarkDetect;
  uint8_t* watermarkBuf;
  int32_t watermarkLen;
  AvcBitReader bits;
  uint16_t* mbInfo;
  uint16_t* curMbInfo;
  int8_t* nnzAbove;
  int8_t* nnzCur;
  int32_t nnzOffset;
  uint32_t memUsed, memSize;
  uint8_t* memBase;
  AvcRefPictureSet refSet[2];  // frames or top fields, bottom fields
  AvcRefPictureSet* curRefSet;
  uint8_t* cropY;
  uint8_t* cropC1;
  uint8_t* cropC2;
  uint8_t* vlcMem;
  AvcVlcTable coeffTokenTables[4];
  uint8_t* totalZerosTables[15];
  int8_t* intraModesAbove;
  int8_t* intraModesCur;
  int32_t i16PredMode, chromaPredMode;
  uint8_t* availRows;
  uint8_t* availCur;
  uint8_t* colocatedType;
  int32_t mbIndex;
  uint8_t* edgeStrength;  // 32 bytes per macroblock
  uint8_t* curEdgeStrength;
  int8_t* refL1;
  int8_t* refL0;
  int16_t* mvL1;
  int16_t* mvL0;
  AvcMotionArrays motion;
  int16_t mvStride;
  uint8_t* curY;
  uint8_t* curC1;
  uint8_t* curC2;
  uint8_t* curMbY;
  uint8_t* curMbC1;
  uint8_t* curMbC2;
  int32_t outStride;
  int32_t log2MaxFrameNum, log2MaxPocLsb;
  uint32_t deblockControlPresent;
  AvcContextRoutines routines;
  const AvcRoutineSlots* slots;  // the sample routines, chosen at creation
};

// Bytes kept for the record ahead of the first carved array.
inline constexpr uint32_t kAvcContextReserve = (sizeof(AvcContext) + 63) / 64 * 64;

// Macroblock columns and rows of one picture (a field when interlaced).
inline uint32_t avc_mb_width(const AvcContext* ctx) { return uint32_t(ctx->codedWidth) / 16; }
inline uint32_t avc_mb_height(const AvcContext* ctx) { return uint32_t(ctx->codedHeight) / 16; }
// Entries per row of the intra 4x4 mode rows, the four entries in front included.
inline uint32_t avc_intra_mode_row(const AvcContext* ctx) { return 4 * avc_mb_width(ctx) + 4; }

// The co-located shapes of the current parity: the shapes of the last P
// picture or field of that parity, one per macroblock.
inline uint8_t* avc_colocated_types(const AvcContext* ctx) {
  return ctx->colocatedType +
         (ctx->bottomField ? size_t(avc_mb_width(ctx)) * avc_mb_height(ctx) : 0);
}

// Fills the record's start values from the parameter record; false when the
// picture size can't be served.
bool avc_init_context(AvcContext* ctx, const H264DecParam* param);
// Carves every array out of `arena`; writes nothing into the block.
void avc_carve_memory(AvcContext* ctx, Arena& arena);
// Carves every array and, when the whole layout fits, moves the row pointers
// past their lead-in entries and records the bytes used. 1 or 0.
int avc_layout_memory(AvcContext* ctx, Arena& arena);
// Fills the two neighbour-availability rows.
void avc_init_availability(AvcContext* ctx);
// Decodes one FrameHeader record (header and payload, `length` bytes that
// lie inside the group) into one picture. 1 or 0.
int avc_decode_frame_record(AvcContext* ctx, uint8_t* record, uint32_t length,
                            const PicturePlanes* out);
// Fills the per-context routine table.
void avc_init_context_routines(AvcContext* ctx);

}  // namespace nqmvr
