// Adapters that decode nothing and only count what a parser hands them, for
// timing a parser alone.
#pragma once
#include <cstdint>

#include "adapters/audio_decoder.h"
#include "adapters/video_decoder.h"

namespace nqmvr::test {

struct HandOverCount {
  DecodeResult Count(uint32_t length) {
    handOvers += 1;
    bytes += length;
    return NQ_OK;
  }
  static DecodeResult NoFrame(uint32_t* pending) {
    *pending = 0;
    return NQ_ERR_NOT_READY;
  }

  uint64_t handOvers = 0, bytes = 0;
};

struct CountingVideoDecoder final : VideoDecoder, HandOverCount {
  DecodeResult Decode(const uint8_t*, uint32_t length, const VideoFrameInfo*) override { return Count(length); }
  DecodeResult GetFrame(DecodedFrame*, uint32_t* pending) override { return NoFrame(pending); }
  DecodeResult SetThrowBFrameNum(uint32_t, uint32_t* previous) override {
    *previous = 0;
    return NQ_OK;
  }
  DecodeResult ClearBuffer() override { return NQ_OK; }
};

struct CountingAudioDecoder final : AudioDecoder, HandOverCount {
  DecodeResult Decode(const uint8_t*, uint32_t length, const AudioFrameInfo*) override { return Count(length); }
  DecodeResult GetFrame(DecodedFrame*, uint32_t* pending) override { return NoFrame(pending); }
  DecodeResult ClearBuffer() override { return NQ_OK; }
};

}  // namespace nqmvr::test
