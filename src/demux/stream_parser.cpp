/*
 * Stores the adapters and skip flags that derived parsers consult when handing over frames.
 */
#include "demux/stream_parser.h"

namespace nqmvr {

// A refused call keeps the earlier pair; an accepted one replaces both, so a null drops that
// adapter.
DecodeResult MuxedStreamParser::SetDecoders(VideoDecoder* video, AudioDecoder* audio) {
  if (!video && !audio) return NQ_ERR_BAD_ARGUMENT;
  videoDecoder_ = video;
  audioDecoder_ = audio;
  return NQ_OK;
}

DecodeResult MuxedStreamParser::SetSkipAudio(uint32_t flag) {
  skipAudio_ = flag;
  return NQ_OK;
}

DecodeResult MuxedStreamParser::SetSkipVideo(uint32_t flag) {
  skipVideo_ = flag;
  return NQ_OK;
}

// Stores no key, so clearing with mode 0 fails just as setting does.
DecodeResult MuxedStreamParser::SetSecretKey(uint32_t mode, const uint8_t* key, int32_t keyBits) {
  return KeyArgumentsValid(mode, key, keyBits) ? NQ_ERR_UNSUPPORTED : NQ_ERR_BAD_ARGUMENT;
}

}  // namespace nqmvr
