// The audio adapter of format 0x2000: each block of a group goes to the
// MPEG audio decoder, whose PCM frames are then handed out one per block.
#pragma once
#include <cstdint>

#include "adapters/audio_decoder.h"
#include "codec/audio/mpa/mpadec.h"
#include "common/aligned_buffer.h"

namespace nqmvr {

class MpegAudioDecoder final : public AudioDecoder {
 public:
  static constexpr uint32_t kMaxBlocks = 6;
  // Room for one full frame per block of the largest group.
  static constexpr uint32_t kPcmBufferSize = kMaxBlocks * MPADEC_MAX_FRAME_PCM_BYTES;

  MpegAudioDecoder() = default;
  ~MpegAudioDecoder() override = default;

  DecodeResult Decode(const uint8_t* data, uint32_t length, const AudioFrameInfo* info) override;
  DecodeResult GetFrame(DecodedFrame* out, uint32_t* pending) override;
  DecodeResult ClearBuffer() override;

  static bool IsValid(const AudioFrameInfo& info);

 private:
  void Release();
  DecodeResult Recreate(const AudioFrameInfo& info);

  AlignedBuffer pcmBuffer_;
  uint32_t pending_ = 0;
  AudioFrameInfo infoCopy_{};
  MpadecParam param_{};
  MpadecHandle handle_ = nullptr;
  MpadecIo io_{};
  AlignedBuffer working_;
  // The PCM blocks of the last group, in order: the group block that gave
  // each (for its time stamp), where its PCM lies in pcmBuffer_ and how long
  // it is. Blocks follow one another at a running offset, so a block that
  // yields nothing never shifts or overwrites the others.
  uint32_t blocksOut_ = 0;
  uint32_t blockIndex_[kMaxBlocks] = {};
  uint32_t blockOffset_[kMaxBlocks] = {};
  uint32_t blockBytes_[kMaxBlocks] = {};
};

}  // namespace nqmvr
