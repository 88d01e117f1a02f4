// MPEG-1/2 audio decoder (Layers II and III) into signed 16-bit PCM.
// The caller supplies one block of working memory; the decoder never
// allocates. Every call answers 1 (done), 2 (more input needed) or an error
// code below.
#pragma once
#include <cstdint>

namespace nqmvr {

// The set-up record: the caller fills bitRateKbps, sampleRate, channels,
// outputSize and memory; MPADEC_GetMemSize fills maxFrameSize and memSize.
struct MpadecParam {
  uint32_t bitRateKbps;
  int32_t sampleRate;
  int32_t channels;
  uint32_t maxFrameSize;
  int32_t outputSize;
  uint32_t memSize;
  void* memory;
};

// One Decode call: a chunk in, the PCM of at most one frame out.
struct MpadecIo {
  const uint8_t* input;
  uint32_t inputLength;
  uint8_t* output;
  uint32_t outputBytes;
};

using MpadecHandle = void*;

inline constexpr int32_t MPADEC_OK = 1;
inline constexpr int32_t MPADEC_NEED_MORE = 2;
inline constexpr int32_t MPADEC_ERR_NULL_PARAM = int32_t(0x80000001u);
inline constexpr int32_t MPADEC_ERR_TABLES = int32_t(0x80000002u);
inline constexpr int32_t MPADEC_ERR_NULL_HANDLE = int32_t(0x80000003u);
inline constexpr int32_t MPADEC_ERR_MEMORY = int32_t(0x80000004u);
inline constexpr int32_t MPADEC_ERR_QUEUE_FULL = int32_t(0x80000005u);
inline constexpr int32_t MPADEC_ERR_BACKSTEP = int32_t(0x80000006u);
inline constexpr int32_t MPADEC_ERR_SAMPLE_RATE = int32_t(0x80000007u);
inline constexpr int32_t MPADEC_ERR_BIT_RATE = int32_t(0x80000008u);
inline constexpr int32_t MPADEC_ERR_LAYER = int32_t(0x80000009u);

// The most PCM one frame yields: 1152 samples of two channels.
inline constexpr uint32_t MPADEC_MAX_FRAME_PCM_BYTES = 4608;

int32_t MPADEC_GetMemSize(MpadecParam* param);
int32_t MPADEC_Create(MpadecParam* param, MpadecHandle* handle);
// io->output must have room for MPADEC_MAX_FRAME_PCM_BYTES.
int32_t MPADEC_Decode(MpadecHandle handle, MpadecIo* io);
// The length (header included) that a usable header at the start of data
// announces; 0 for fewer than 4 bytes, no usable header there, or free
// format.
uint32_t MPADEC_FrameLength(const uint8_t* data, uint32_t length);
// Finds the first usable header in data and writes its bit rate (kbit/s),
// sample rate and channel count into the first three fields of param.
int32_t MPADEC_GetStreamInfo(MpadecParam* param, const uint8_t* data, uint32_t length);

}  // namespace nqmvr
