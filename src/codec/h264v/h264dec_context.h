// The variant H.264 decoder's single state record and the records inside it.
// The context lies at the 64-byte aligned start of the caller's block; every
// array and picture of the decoder is carved behind it (h264dec_memory.cpp).
#pragma once
#include <cstddef>
#include <cstdint>

#include "codec/h264v/h264dec.h"
#include "codec/h264v/routine_slots.h"
#include "common/frame_records.h"

namespace nqmvr {

namespace h264v {

// Big-endian bit reader over one picture's data. Every read looks at the 32
// bits from the current byte shifted by bitPos; bytes at or after the end
// read as zero and are never touched.
struct BitReader {
  const uint8_t* start;
  uint32_t length;   // bytes
  uint32_t bytePos;  // current byte, may run past length
  uint32_t bitPos;   // 0..7 bits of the current byte consumed
};

// A lookup table of the coefficient-token code: entries of (symbol, length);
// a negative length -n points at a subtable of 2^n entries `symbol` entries
// after the table's start.
struct VlcTable {
  int32_t bits;
  int16_t (*entries)[2];
  int32_t used;
  int32_t allocated;
};

// The two anchors of one field parity with their border, vectors and the
// post-filter memory.
struct RefPictureSet {
  uint8_t* olderY;
  uint8_t* olderC1;
  uint8_t* olderC2;
  uint8_t* newerY;
  uint8_t* newerC1;
  uint8_t* newerC2;
  MotionVector* mv;  // the anchor's vectors, one per macroblock
  int8_t* refIdx;    // 0: vector present, -1: none
  uint8_t* postPrev;
  uint16_t* postMap;
};

using ReadMacroblockFn = int (*)(H264DecContext* ctx, int16_t* coeffs);
using Intra4x4PredFn = void (*)(uint8_t* dst, int32_t mode, int32_t stride, uint32_t avail);
using Intra8x8PredFn = void (*)(const uint8_t* origin, uint8_t* buffer, int32_t mode,
                                int32_t stride, uint32_t avail);
using SkipMacroblockFn = void (*)(H264DecContext* ctx);

inline constexpr int32_t PIC_P = 0;
inline constexpr int32_t PIC_B = 1;
inline constexpr int32_t PIC_I = 2;

// Bytes ahead of each row of non-zero counts (the left neighbour's entry).
inline constexpr int32_t NNZ_PER_MB = 24;
inline constexpr int8_t NNZ_OUTSIDE = int8_t(0x80);

// Size of the pool of the coefficient-token tables.
inline constexpr uint32_t VLC_POOL_BYTES = 9216;

}  // namespace h264v

struct H264DecContext {
  int32_t qp;
  int32_t picType;
  int32_t codedWidth;
  int32_t codedHeight;  // of a field when interlaced
  uint32_t width;
  uint32_t height;
  int32_t mbY, mbX;
  int32_t pixY, pixX;
  int32_t cbp;
  int32_t bPredDir;
  int32_t skipRun;
  uint32_t syntax90;
  uint32_t syntaxVersion;
  uint32_t interlaced;
  int32_t bottomField;
  uint32_t singleField;
  uint32_t keepSingleField;
  int32_t chromaMvOffset;
  int32_t lfIdc;
  uint32_t lfFullRange;
  uint32_t encoderFlags;
  int32_t trp;
  int32_t bIndex;
  int32_t trCurrent, trLastRef;
  int32_t directScale;
  uint32_t eFrameMode, eFrameState;
  uint32_t deblockB;
  uint32_t postFilter;
  int32_t bDecodeNum;
  const int16_t* lumaDequant;
  const int16_t* chromaDequant;
  uint32_t watermarkDetect;
  uint8_t* watermarkBuf;
  int32_t watermarkLen;
  h264v::BitReader bits;
  h264v::MbInfo* mbInfo;
  h264v::MbInfo* curMbInfo;
  int8_t* nnzAbove;
  int8_t* nnzCur;
  int32_t nnzOffset;
  uint32_t memUsed, memSize;
  uint8_t* memBase;
  int8_t* intraModes;
  int8_t* refIdxFwd;
  int8_t* refIdxBwd;
  h264v::MotionVector* directMvFwd;
  h264v::MotionVector* directMvBwd;
  h264v::MotionVector* mvFwd;
  h264v::MotionVector* mvBwd;
  uint8_t* curY;
  uint8_t* curC1;
  uint8_t* curC2;
  h264v::RefPictureSet refSet[2];
  h264v::RefPictureSet* curRefSet;
  uint8_t* cropY;
  uint8_t* cropC1;
  uint8_t* cropC2;
  uint8_t* vlcMem;
  h264v::VlcTable coeffTokenTables[4];
  uint8_t* totalZerosTables[15];
  int32_t i16PredMode;
  int32_t chromaPredMode;
  // The routine table of the feature set at creation; never written after.
  const h264v::H264RoutineSlots* routines;
  h264v::deblock_picture_fn* deblockPicture;
  h264v::luma_mc_fn* lumaMc;
  h264v::ReadMacroblockFn readMacroblock;
  h264v::Intra4x4PredFn intra4x4Pred;
  h264v::Intra8x8PredFn intra8x8Pred;
  h264v::SkipMacroblockFn skipMacroblock;
  // Chunks of vlcMem handed out so far (the table builders' shared counter).
  uint32_t vlcChunksUsed;
};

namespace h264v {

// Bytes reserved for the context ahead of the first array: 576 on the
// 32-bit layout, more where pointers are wider.
inline constexpr uint32_t kContextReserve =
    sizeof(H264DecContext) <= 576 ? 576 : uint32_t((sizeof(H264DecContext) + 63) & ~size_t(63));

inline int32_t MbCols(const H264DecContext* ctx) { return ctx->codedWidth / 16; }
inline int32_t MbRows(const H264DecContext* ctx) { return ctx->codedHeight / 16; }
inline int32_t MbIndex(const H264DecContext* ctx) { return ctx->mbY * MbCols(ctx) + ctx->mbX; }

}  // namespace h264v
}  // namespace nqmvr
