// The audio adapter of format 0x2000: each block of a group goes to the
// MPEG audio decoder, whose PCM frames are then handed out one per block.
// A block holding several frames (a TS PES or an RTP packet) goes to the
// decoder frame by frame, each call's PCM handed out as a block of its own.
#pragma once
#include <cstdint>
#include <memory>

#include "adapters/audio_decoder.h"
#include "codec/audio/mpa/mpadec.h"
#include "common/aligned_buffer.h"

namespace nqmvr {

class MpegAudioDecoder final : public AudioDecoder {
 public:
  static constexpr uint32_t kMaxBlocks = 6;
  // Room for one full frame per block of the largest group; a group whose
  // blocks hold more frames grows the buffer to one full frame per decoder
  // call.
  static constexpr uint32_t kPcmBufferSize = kMaxBlocks * MPADEC_MAX_FRAME_PCM_BYTES;
  // Decoder calls per Decode at most: past them the rest of a block goes to
  // the decoder in one call.
  static constexpr uint32_t kMaxCalls = 256;

  MpegAudioDecoder() = default;
  ~MpegAudioDecoder() override = default;

  DecodeResult Decode(const uint8_t* data, uint32_t length, const AudioFrameInfo* info) override;
  DecodeResult GetFrame(DecodedFrame* out, uint32_t* pending) override;
  DecodeResult ClearBuffer() override;

  static bool IsValid(const AudioFrameInfo& info);

 private:
  // Where one call's PCM lies in pcmBuffer_, the group block that gave it
  // (for its time stamp) and how far into that block it starts.
  struct PcmBlock {
    uint32_t index = 0;
    uint32_t offset = 0;
    uint32_t bytes = 0;
    uint32_t timeOffsetMs = 0;
  };

  void Release();
  DecodeResult Recreate(const AudioFrameInfo& info);
  // Makes room for `calls` decoder calls' PCM and records.
  bool Reserve(uint32_t calls);

  AlignedBuffer pcmBuffer_;
  uint32_t pending_ = 0;
  AudioFrameInfo infoCopy_{};
  MpadecParam param_{};
  MpadecHandle handle_ = nullptr;
  MpadecIo io_{};
  AlignedBuffer working_;
  // The PCM blocks of the last group, in order. Blocks follow one another
  // at a running offset, so a call that yields nothing never shifts or
  // overwrites the others.
  uint32_t blocksOut_ = 0;
  std::unique_ptr<PcmBlock[]> blocks_;
  uint32_t blockCapacity_ = 0;
};

}  // namespace nqmvr
