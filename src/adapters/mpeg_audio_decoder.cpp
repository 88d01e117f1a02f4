// The MPEG audio adapter over the MPADEC decoder.
#include "adapters/mpeg_audio_decoder.h"

#include <new>

#include "adapters/adapter_factory.h"
#include "adapters/audio_block_output.h"
#include "common/component_maker.h"

namespace nqmvr {

bool MpegAudioDecoder::IsValid(const AudioFrameInfo& info) {
  return (info.channels == 1 || info.channels == 2) &&
         (info.bitsPerSample == 16 || info.bitsPerSample == 8) && info.sampleRate != 0 &&
         info.bitRate != 0 && info.blockCount >= 1 && info.blockCount <= kMaxBlocks &&
         info.blockLength != 0;
}

void MpegAudioDecoder::Release() {
  handle_ = nullptr;
  working_.release();
  pcmBuffer_.release();
  param_ = {};
}

DecodeResult MpegAudioDecoder::Recreate(const AudioFrameInfo& info) {
  Release();
  param_.bitRateKbps = info.bitRate / 1000;
  param_.sampleRate = int32_t(info.sampleRate);
  param_.channels = int32_t(info.channels);
  param_.outputSize = int32_t(kPcmBufferSize);
  if (MPADEC_GetMemSize(&param_) != MPADEC_OK) {
    Release();
    return NQ_ERR_BAD_ARGUMENT;
  }
  if (!working_.reset(param_.memSize) || !pcmBuffer_.reset(kPcmBufferSize)) {
    Release();
    return NQ_ERR_NO_MEMORY;
  }
  param_.memory = working_.data();
  if (MPADEC_Create(&param_, &handle_) != MPADEC_OK) {
    Release();
    return NQ_ERR_NO_MEMORY;
  }
  return NQ_OK;
}

DecodeResult MpegAudioDecoder::Decode(const uint8_t* data, uint32_t length,
                                      const AudioFrameInfo* info) {
  if (!data || !info || !IsValid(*info)) return NQ_ERR_BAD_ARGUMENT;
  // Every block must lie inside the bytes handed over.
  uint64_t stride = uint64_t(info->blockLength) + FrameHeader::kSize;
  uint64_t span = stride * (info->blockCount - 1) + info->blockLength;
  if (span > length) return NQ_ERR_BAD_ARGUMENT;
  if (!handle_ || info->channels != infoCopy_.channels || info->bitRate != infoCopy_.bitRate ||
      info->sampleRate != infoCopy_.sampleRate) {
    pending_ = 0;
    infoCopy_ = {};
    DecodeResult r = Recreate(*info);
    if (r != NQ_OK) return r;
  }
  infoCopy_ = *info;
  pending_ = 0;
  // The decoder answers "more input needed" for a block that completes no
  // frame (always the first frame after creation, whose PCM comes with the
  // next call): that block yields no PCM and the next block goes on. Only a
  // real failure ends the group, with nothing handed out.
  uint32_t offset = 0;
  uint32_t produced = 0;
  for (uint32_t i = 0; i < info->blockCount; ++i) {
    io_.input = data + stride * i;
    io_.inputLength = info->blockCount == 1 ? length : info->blockLength;
    io_.output = pcmBuffer_.data() + offset;
    io_.outputBytes = 0;
    int32_t r = MPADEC_Decode(handle_, &io_);
    if (r == MPADEC_NEED_MORE) continue;
    if (r != MPADEC_OK) return NQ_ERR_NEED_MORE_DATA;
    blockIndex_[produced] = i;
    blockOffset_[produced] = offset;
    blockBytes_[produced] = io_.outputBytes;
    offset += io_.outputBytes;
    ++produced;
  }
  if (produced == 0) return NQ_ERR_NEED_MORE_DATA;
  blocksOut_ = produced;
  pending_ = produced;
  return NQ_OK;
}

DecodeResult MpegAudioDecoder::GetFrame(DecodedFrame* out, uint32_t* pending) {
  if (!out || !pending) return NQ_ERR_BAD_ARGUMENT;
  if (pending_ == 0) return NQ_ERR_NOT_READY;
  uint32_t n = blocksOut_ - pending_;
  WriteAudioBlockFrame(infoCopy_, blockIndex_[n], pcmBuffer_.data() + blockOffset_[n], blockBytes_[n],
                       out);
  --pending_;
  *pending = pending_;
  return NQ_OK;
}

DecodeResult MpegAudioDecoder::ClearBuffer() {
  pending_ = 0;
  return NQ_OK;
}

DecodeResult MakeMpegAudioDecoder(std::unique_ptr<AudioDecoder>& out) {
  return MakeComponent<MpegAudioDecoder>(out);
}

}  // namespace nqmvr
