// Fake decoder adapters that record every hand-over a parser makes, and a
// scoped hook that makes new handles use them in place of the real ones.
//
//   RecordingComponents rec;          // handles created now get fakes
//   NQ_MVR_CreateHandle(header, 0, 0, &h);
//   ... feed, NQ_MVR_GetOneFrame ...
//   rec.log().handOvers               // what the parser handed over, in order
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "adapters/audio_decoder.h"
#include "adapters/video_decoder.h"
#include "api/components.h"

namespace nqmvr::test {

// One call of VideoDecoder::Decode or AudioDecoder::Decode.
struct HandOver {
  int32_t kind = -1;  // 1 video, 0 audio
  std::vector<uint8_t> data;
  VideoFrameInfo video = {};
  AudioFrameInfo audio = {};
  bool operator==(const HandOver& o) const;
};

struct HandOverLog {
  std::vector<HandOver> handOvers;
  uint32_t videoClears = 0;
  uint32_t audioClears = 0;
};

// Reads every byte of the hand-overs logged so far and forgets them: the
// fuzz targets' check that no hand-over reaches past what the parser holds.
// The sum is for a sink the compiler keeps.
inline uint32_t TouchAndClearHandOvers(HandOverLog& log) {
  uint32_t sum = 0;
  for (const HandOver& got : log.handOvers)
    for (uint8_t b : got.data) sum += b;
  log.handOvers.clear();
  return sum;
}

// What both fakes share: each Decode is logged and answered with
// `decodeResult`; when `produceFrames` is set each accepted Decode leaves
// one frame for GetFrame, which describes the group (data pointing at the
// recorded bytes).
class Recorder {
 public:
  explicit Recorder(HandOverLog* log) : log_(log) {}
  DecodeResult decodeResult = NQ_OK;
  bool produceFrames = true;

 protected:
  DecodeResult Record(HandOver h);
  // The pending hand-over with data and dataLength written, or null.
  const HandOver* TakePending(DecodedFrame* out, uint32_t* pending);
  void DropPending() { pending_ = false; }
  HandOverLog* log_;

 private:
  bool pending_ = false;
  HandOver last_;
};

class RecordingVideoDecoder : public VideoDecoder, public Recorder {
 public:
  using Recorder::Recorder;
  DecodeResult Decode(const uint8_t* data, uint32_t length, const VideoFrameInfo* info) override;
  DecodeResult GetFrame(DecodedFrame* out, uint32_t* pending) override;
  DecodeResult SetThrowBFrameNum(uint32_t count, uint32_t* previous) override;
  DecodeResult ClearBuffer() override;

  uint32_t throwBFrames = 0;
};

class RecordingAudioDecoder : public AudioDecoder, public Recorder {
 public:
  using Recorder::Recorder;
  DecodeResult Decode(const uint8_t* data, uint32_t length, const AudioFrameInfo* info) override;
  DecodeResult GetFrame(DecodedFrame* out, uint32_t* pending) override;
  DecodeResult ClearBuffer() override;
};

// While alive, handles get the default parser and recording adapters for
// every format that has a real adapter. One at a time.
class RecordingComponents {
 public:
  RecordingComponents();
  ~RecordingComponents();
  RecordingComponents(const RecordingComponents&) = delete;
  RecordingComponents& operator=(const RecordingComponents&) = delete;

  HandOverLog& log() { return log_; }
  // The adapters of the handle created last (null when it has none); they
  // live as long as that handle.
  RecordingVideoDecoder* video() const { return video_; }
  RecordingAudioDecoder* audio() const { return audio_; }

 private:
  static DecodeResult MakeVideo(uint32_t videoFormat, std::unique_ptr<VideoDecoder>& out);
  static DecodeResult MakeAudio(uint32_t audioFormat, std::unique_ptr<AudioDecoder>& out);

  HandOverLog log_;
  RecordingVideoDecoder* video_ = nullptr;
  RecordingAudioDecoder* audio_ = nullptr;
  ComponentFactory factory_;
};

}  // namespace nqmvr::test
