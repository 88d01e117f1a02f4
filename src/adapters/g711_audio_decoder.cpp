#include "adapters/g711_audio_decoder.h"

#include <new>

#include "adapters/adapter_factory.h"
#include "adapters/audio_block_output.h"
#include "codec/audio/g711/g711.h"
#include "common/component_maker.h"

namespace nqmvr {

bool G711AudioDecoder::IsValidInfo(const AudioFrameInfo& info) {
  return info.lawFlag <= 1 && info.channels == 1 && info.bitsPerSample == 16 &&
         info.sampleRate == 8000 && info.blockCount >= 1 && info.blockCount <= kMaxBlocks &&
         info.blockLength >= 1 && info.blockLength <= kMaxBlockLength;
}

DecodeResult G711AudioDecoder::Decode(const uint8_t* data, uint32_t length,
                                      const AudioFrameInfo* info) {
  if (!data || !info || !IsValidInfo(*info)) return NQ_ERR_BAD_ARGUMENT;
  // Every block, the last one's payload included, must lie inside the group.
  const uint32_t stride = info->blockLength + FrameHeader::kSize;
  if ((info->blockCount - 1) * stride + info->blockLength > length) return NQ_ERR_BAD_ARGUMENT;
  if (pcmBuffer_.empty() && !pcmBuffer_.reset(kPcmBufferSize)) return NQ_ERR_NO_MEMORY;

  infoCopy_ = *info;
  int16_t* pcm = reinterpret_cast<int16_t*>(pcmBuffer_.data());
  for (uint32_t i = 0; i < info->blockCount; ++i)
    G711_Decode(int(info->lawFlag), info->blockLength, pcm + i * info->blockLength,
                data + i * stride);
  pending_ = info->blockCount;
  return NQ_OK;
}

DecodeResult G711AudioDecoder::GetFrame(DecodedFrame* out, uint32_t* pending) {
  if (!out || !pending) return NQ_ERR_BAD_ARGUMENT;
  if (pending_ == 0) return NQ_ERR_NOT_READY;
  const uint32_t k = infoCopy_.blockCount - pending_;
  const uint32_t bytes = 2 * infoCopy_.blockLength;
  WriteAudioBlockFrame(infoCopy_, k, pcmBuffer_.data() + bytes * k, bytes, out);
  *pending = --pending_;
  return NQ_OK;
}

DecodeResult G711AudioDecoder::ClearBuffer() {
  pending_ = 0;
  return NQ_OK;
}

DecodeResult MakeG711AudioDecoder(std::unique_ptr<AudioDecoder>& out) {
  return MakeComponent<G711AudioDecoder>(out);
}

}  // namespace nqmvr
