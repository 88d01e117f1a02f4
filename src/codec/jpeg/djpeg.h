// Baseline JPEG decoder for motion-JPEG pictures: three components sampled
// 4:2:0, one interleaved scan, coded width and height multiples of 16.
// Output is planar Y, then Cr, then Cb. The decoder allocates nothing: its
// context lives at the start of a block the caller supplies, and every call
// rebuilds all tables from the picture's own markers.
#pragma once
#include <cstdint>

namespace nqmvr {

struct DjpegContext;

struct DjpegMem {
  void* memory = nullptr;  // the caller's block; holds the context
  uint32_t size = 0;       // bytes
};

struct DjpegIo {
  const uint8_t* input = nullptr;
  int32_t inputLength = 0;
  uint8_t* output = nullptr;
  uint32_t outputCapacity = 0;
  uint16_t displayWidth = 0;   // picture width in the output layout
  uint16_t displayHeight = 0;  // rows written: coded height - 16 .. coded height
};

inline constexpr int32_t DJPEG_OK = 1;
inline constexpr int32_t DJPEG_ERR_NULL = int32_t(0x80000000u);
inline constexpr int32_t DJPEG_ERR_BUFFER = int32_t(0x80000001u);  // output too small, input overrun
inline constexpr int32_t DJPEG_ERR_MCU = int32_t(0x80000002u);
inline constexpr int32_t DJPEG_ERR_HEADER = 0;  // header, table or display-size error

// Writes the block size the decoder wants into mem->size.
int32_t DJPEG_GetMemSize(DjpegMem* mem);
// The context is mem->memory itself (at least 4-byte aligned); the block is
// neither cleared nor aligned here.
int32_t DJPEG_Create(DjpegMem* mem, DjpegContext** context);
// Decodes one picture; diagnostics go to the diagnostics sink.
int32_t DJPEG_Decode(DjpegContext* context, const DjpegIo* io);

}  // namespace nqmvr
