// The interface through which a decoding handle drives a container parser,
// the rules every parser keeps alike (buffer sizes, slack, the default frame
// interval, compacting linear input), and the base of the parsers of streams
// that carry video and audio side by side.
#pragma once
#include <cstdint>
#include <cstring>

#include "common/aligned_buffer.h"
#include "common/result.h"

namespace nqmvr {

class VideoDecoder;
class AudioDecoder;

// Zeroed bytes every parser keeps behind the buffers it hands to a decoder,
// so that a decoder reading a little past a payload stays inside the
// allocation.
inline constexpr uint32_t PARSER_BUFFER_SLACK = 64;

// A SetBufferSize request is valid from 1 byte to PARSER_MAX_BUFFER_SIZE;
// an invalid one gets PARSER_DEFAULT_BUFFER_SIZE.
inline constexpr uint32_t PARSER_DEFAULT_BUFFER_SIZE = 0x100000;
inline constexpr uint32_t PARSER_MAX_BUFFER_SIZE = 0x500000;

inline bool BufferSizeRequestValid(uint32_t bytes) { return bytes != 0 && bytes <= PARSER_MAX_BUFFER_SIZE; }

inline uint32_t RequestedBufferSize(uint32_t bytes) {
  return BufferSizeRequestValid(bytes) ? bytes : PARSER_DEFAULT_BUFFER_SIZE;
}

// The frame interval a parser announces for a frame rate, 40 ms when the
// stream gives none (a rate of 0).
inline constexpr uint32_t PARSER_DEFAULT_FRAME_INTERVAL_MS = 40;

inline uint32_t FrameIntervalMs(uint32_t framesPerSecond) {
  return framesPerSecond ? 1000 / framesPerSecond : PARSER_DEFAULT_FRAME_INTERVAL_MS;
}

// Moves the unread bytes [readPos, dataEnd) of a parser's linear input
// buffer to its start.
inline void CompactInput(AlignedBuffer& input, uint32_t& readPos, uint32_t& dataEnd) {
  if (readPos == 0) return;
  uint8_t* buffer = input.data();
  std::memmove(buffer, buffer + readPos, dataEnd - readPos);
  dataEnd -= readPos;
  readPos = 0;
}

class StreamParser {
 public:
  virtual ~StreamParser() = default;
  // Stores the adapters (not owned); both null is NQ_ERR_BAD_ARGUMENT.
  virtual DecodeResult SetDecoders(VideoDecoder* video, AudioDecoder* audio) = 0;
  // Sizes the input storage: 0 or above 5 MB means the parser's default,
  // 1 MB but for the transport stream's pool (RequestedBufferSize).
  virtual DecodeResult SetBufferSize(uint32_t bytes) = 0;
  // Copies the caller's bytes; NQ_ERR_BUFFER_FULL when they do not fit.
  virtual DecodeResult InputData(const uint8_t* data, uint32_t length) = 0;
  // Hands exactly one complete frame to an adapter and writes its kind
  // (1 video, 0 audio); NQ_ERR_NEED_MORE_DATA when none is left.
  virtual DecodeResult GetNextFrame(int32_t* kind) = 0;
  // Takes the 40-byte media-file header.
  virtual DecodeResult SetHeader(const uint8_t* header) = 0;
  virtual DecodeResult SetSkipAudio(uint32_t flag) = 0;
  virtual DecodeResult SetSkipVideo(uint32_t flag) = 0;
  // mode 1 sets, mode 0 clears the block-cipher key.
  virtual DecodeResult SetSecretKey(uint32_t mode, const uint8_t* key, int32_t keyBits) = 0;
  virtual DecodeResult ClearBuffer() = 0;
};

// What the parsers of streams that carry video and audio side by side
// (packet groups, program and transport streams, RTP) keep the same way: the
// two adapters, either of which may be missing, and the two skip flags.
// Their streams are not enciphered unless a parser says otherwise by
// overriding SetSecretKey.
class MuxedStreamParser : public StreamParser {
 public:
  DecodeResult SetDecoders(VideoDecoder* video, AudioDecoder* audio) final;
  DecodeResult SetSkipAudio(uint32_t flag) final;
  DecodeResult SetSkipVideo(uint32_t flag) final;
  // Well-formed key arguments are NQ_ERR_UNSUPPORTED, others NQ_ERR_BAD_ARGUMENT.
  DecodeResult SetSecretKey(uint32_t mode, const uint8_t* key, int32_t keyBits) override;

 protected:
  // A key of at most 256 bits and mode 0 or 1.
  static bool KeyArgumentsValid(uint32_t mode, const uint8_t* key, int32_t keyBits) {
    return key && keyBits <= 256 && mode <= 1;
  }

  VideoDecoder* videoDecoder_ = nullptr;
  AudioDecoder* audioDecoder_ = nullptr;
  uint32_t skipAudio_ = 0;
  uint32_t skipVideo_ = 0;
};

}  // namespace nqmvr
