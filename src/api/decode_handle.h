// The object behind a handle: the three format codes of its header, the
// stream parser and the two decoder adapters it owns, and the sticky error.
#pragma once
#include <cstdint>
#include <memory>

#include "adapters/audio_decoder.h"
#include "adapters/video_decoder.h"
#include "common/result.h"
#include "demux/stream_parser.h"

namespace nqmvr {

inline constexpr uint32_t NQ_HANDLE_MAGIC = 0x19830530;

class DecodeHandle {
 public:
  DecodeHandle() = default;
  virtual ~DecodeHandle();
  DecodeHandle(const DecodeHandle&) = delete;
  DecodeHandle& operator=(const DecodeHandle&) = delete;

  DecodeResult Open(const uint8_t* header, uint32_t bufferSize);
  DecodeResult Reset();
  DecodeResult CheckHeader(const uint8_t* header);
  DecodeResult CreateParser();
  DecodeResult CreateVideoDecoder();
  DecodeResult CreateAudioDecoder();
  DecodeResult AttachDecoders();
  DecodeResult InputData(const uint8_t* data, uint32_t length);
  DecodeResult GetOneFrame(DecodedFrame* frame);
  DecodeResult SetThrowBFrameNum(uint32_t count, uint32_t* previous);
  DecodeResult SetSkipAudio(uint32_t flag);
  DecodeResult SetSkipVideo(uint32_t flag);
  DecodeResult SetSecretKey(uint32_t mode, const uint8_t* key, int32_t keyBits);
  DecodeResult GetLastError(uint32_t* error) const;
  DecodeResult ClearBuffer();
  // Records a failing result as the error number; answers whether the
  // export reports success.
  bool SetLastError(DecodeResult result);

  uint32_t magic() const { return magic_; }
  void ClearMagic() { magic_ = 0; }
  uint32_t systemFormat() const { return systemFormat_; }
  uint32_t videoFormat() const { return videoFormat_; }
  uint32_t audioFormat() const { return audioFormat_; }
  StreamParser* parser() const { return parser_.get(); }
  VideoDecoder* videoDecoder() const { return videoDecoder_.get(); }
  AudioDecoder* audioDecoder() const { return audioDecoder_.get(); }

 private:
  bool CheckOldHeader(const uint8_t* header);
  bool CheckNewHeader(const uint8_t* header);

  uint32_t magic_ = NQ_HANDLE_MAGIC;
  uint32_t systemFormat_ = 0;
  uint32_t videoFormat_ = 0;
  uint32_t audioFormat_ = 0;
  std::unique_ptr<StreamParser> parser_;
  std::unique_ptr<VideoDecoder> videoDecoder_;
  std::unique_ptr<AudioDecoder> audioDecoder_;
  uint32_t pendingFrames_ = 0;
  int32_t lastKind_ = -1;
  uint32_t lastError_ = 0;
};

}  // namespace nqmvr
