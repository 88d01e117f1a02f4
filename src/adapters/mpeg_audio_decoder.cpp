// The MPEG audio adapter over the MPADEC decoder.
#include "adapters/mpeg_audio_decoder.h"

#include <new>

#include "adapters/adapter_factory.h"
#include "adapters/audio_block_output.h"
#include "common/component_maker.h"

namespace nqmvr {
namespace {

// The bytes of a block that go to the decoder in one call, from `pos` on:
// one whole frame when another frame's header follows it, else all the rest
// (so a block of one frame, with or without bytes behind it, is one call).
uint32_t CallLength(const uint8_t* block, uint32_t length, uint32_t pos, bool lastCall) {
  const uint32_t rest = length - pos;
  if (lastCall) return rest;
  const uint32_t frame = MPADEC_FrameLength(block + pos, rest);
  if (frame == 0 || frame >= rest || MPADEC_FrameLength(block + pos + frame, rest - frame) == 0) return rest;
  return frame;
}

}  // namespace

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

bool MpegAudioDecoder::Reserve(uint32_t calls) {
  const size_t bytes = size_t(calls) * MPADEC_MAX_FRAME_PCM_BYTES;
  if (pcmBuffer_.size() < bytes && !pcmBuffer_.reset(bytes)) return false;
  if (blockCapacity_ < calls) {
    blocks_.reset(new (std::nothrow) PcmBlock[calls]);
    blockCapacity_ = blocks_ ? calls : 0;
  }
  return blockCapacity_ >= calls;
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
  // The decoder takes one frame per call and queues what follows it, so a
  // block of several frames that went in whole would fill its queue and
  // lose frames: each whole frame goes in a call of its own (a block of one
  // frame is one call, as before).
  const uint32_t inputLength = info->blockCount == 1 ? length : info->blockLength;
  uint32_t calls = 0;
  for (uint32_t i = 0; i < info->blockCount; ++i) {
    const uint8_t* block = data + stride * i;
    for (uint32_t pos = 0; pos < inputLength; ++calls)
      pos += CallLength(block, inputLength, pos, calls + 1 >= kMaxCalls);
  }
  if (!Reserve(calls)) return NQ_ERR_NO_MEMORY;
  // The decoder answers "more input needed" for a call that completes no
  // frame (always the first frame after creation, whose PCM comes with the
  // next call): that call yields no PCM and the next one goes on. Only a
  // real failure ends the group, with nothing handed out.
  uint32_t offset = 0;
  uint32_t produced = 0;
  calls = 0;
  for (uint32_t i = 0; i < info->blockCount; ++i) {
    const uint8_t* block = data + stride * i;
    uint32_t samplesBefore = 0;
    for (uint32_t pos = 0; pos < inputLength; ++calls) {
      const uint32_t n = CallLength(block, inputLength, pos, calls + 1 >= kMaxCalls);
      io_.input = block + pos;
      io_.inputLength = n;
      io_.output = pcmBuffer_.data() + offset;
      io_.outputBytes = 0;
      pos += n;
      int32_t r = MPADEC_Decode(handle_, &io_);
      if (r == MPADEC_NEED_MORE) continue;
      if (r != MPADEC_OK) return NQ_ERR_NEED_MORE_DATA;
      PcmBlock& b = blocks_[produced];
      b.index = i;
      b.offset = offset;
      b.bytes = io_.outputBytes;
      b.timeOffsetMs = uint32_t(uint64_t(samplesBefore) * 1000 / info->sampleRate);
      samplesBefore += io_.outputBytes / (2 * info->channels);
      offset += io_.outputBytes;
      ++produced;
    }
  }
  if (produced == 0) return NQ_ERR_NEED_MORE_DATA;
  blocksOut_ = produced;
  pending_ = produced;
  return NQ_OK;
}

DecodeResult MpegAudioDecoder::GetFrame(DecodedFrame* out, uint32_t* pending) {
  if (!out || !pending) return NQ_ERR_BAD_ARGUMENT;
  if (pending_ == 0) return NQ_ERR_NOT_READY;
  const PcmBlock& b = blocks_[blocksOut_ - pending_];
  AudioFrameInfo info = infoCopy_;
  info.timeStampMs += b.timeOffsetMs;
  WriteAudioBlockFrame(info, b.index, pcmBuffer_.data() + b.offset, b.bytes, out);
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
