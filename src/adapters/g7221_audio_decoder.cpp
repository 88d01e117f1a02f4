#include "adapters/g7221_audio_decoder.h"

#include <algorithm>
#include <new>

#include "adapters/adapter_factory.h"
#include "adapters/audio_block_output.h"
#include "common/component_maker.h"

namespace nqmvr {

namespace {

// Input bytes one decode call reads (two frames), 0 for an unsupported rate.
uint32_t CallInputBytes(uint32_t bitRate) {
  switch (bitRate) {
    case 16000:
    case 24000:
    case 32000:
      return bitRate / 200;
    default:
      return 0;
  }
}

}  // namespace

G7221AudioDecoder::~G7221AudioDecoder() { Release(); }

// Blocks still pending lived in the buffer, so they go with it.
void G7221AudioDecoder::Release() {
  G7221_Destroy(state_);
  state_ = nullptr;
  pcmBuffer_.release();
  pending_ = 0;
}

uint32_t G7221AudioDecoder::BlockPcmBytes(const AudioFrameInfo& info) {
  return info.bitsPerSample * info.sampleRate * info.blockLength / info.bitRate;
}

bool G7221AudioDecoder::IsValidInfo(const AudioFrameInfo& info) {
  if (info.channels != 1 && info.channels != 2) return false;
  if (info.bitsPerSample != 16 && info.bitsPerSample != 8) return false;
  if (info.sampleRate == 0 || info.bitRate == 0) return false;
  if (info.blockCount < 1 || info.blockCount > kMaxBlocks) return false;
  if (info.blockLength == 0 || BlockPcmBytes(info) > kMaxBlockPcm) return false;
  // A block must hold the two frames one call reads.
  uint32_t callBytes = CallInputBytes(info.bitRate);
  return callBytes == 0 || info.blockLength >= callBytes;
}

DecodeResult G7221AudioDecoder::Decode(const uint8_t* data, uint32_t length,
                                       const AudioFrameInfo* info) {
  if (!data || !info || !IsValidInfo(*info)) return NQ_ERR_BAD_ARGUMENT;
  // Every block's two frames must lie inside the group.
  const uint64_t stride = uint64_t(info->blockLength) + FrameHeader::kSize;
  if ((info->blockCount - 1) * stride + CallInputBytes(info->bitRate) > length)
    return NQ_ERR_BAD_ARGUMENT;

  // A failed creation leaves no state, so a later group at the old rate
  // creates one again.
  if (info->bitRate != infoCopy_.bitRate || !state_) {
    Release();
    state_ = G7221_Create(int32_t(info->bitRate));
    if (!state_) return NQ_ERR_NO_MEMORY;
    if (!pcmBuffer_.reset(kPcmBufferSize)) {
      Release();
      return NQ_ERR_NO_MEMORY;
    }
  }

  infoCopy_ = *info;
  const uint32_t p = BlockPcmBytes(*info);
  for (uint32_t i = 0; i < info->blockCount; i++) {
    auto* pcm = reinterpret_cast<int16_t*>(pcmBuffer_.data() + 2 * p * i);
    G7221_Decode(state_, data + i * stride, pcm);
  }
  pending_ = info->blockCount;
  return NQ_OK;
}

DecodeResult G7221AudioDecoder::GetFrame(DecodedFrame* out, uint32_t* pending) {
  if (!out || !pending) return NQ_ERR_BAD_ARGUMENT;
  if (pending_ == 0) return NQ_ERR_NOT_READY;
  const uint32_t k = infoCopy_.blockCount - pending_;
  const uint32_t p = BlockPcmBytes(infoCopy_);
  // A block may stand for more PCM than one call writes: only decoded
  // bytes go out.
  WriteAudioBlockFrame(infoCopy_, k, pcmBuffer_.data() + 2 * p * k, std::min(p, kCallPcm), out);
  *pending = --pending_;
  return NQ_OK;
}

DecodeResult G7221AudioDecoder::ClearBuffer() {
  pending_ = 0;
  return NQ_OK;
}

DecodeResult MakeG7221AudioDecoder(std::unique_ptr<AudioDecoder>& out) {
  return MakeComponent<G7221AudioDecoder>(out);
}

}  // namespace nqmvr
