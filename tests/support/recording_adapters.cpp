/*
 * Puts recording fakes in the place of the decoders while the parser stays the default one. A
 * parser's Decode call becomes a HandOver, which Record logs and, if accepted, keeps as the one
 * frame the next GetFrame returns. The log belongs to RecordingComponents and the fakes only point
 * to it, so that object has to outlive the handles made under it.
 */
#include "support/recording_adapters.h"

#include <cstring>

#include "adapters/audio_block_output.h"
#include "adapters/video_picture_output.h"
#include "common/media_header.h"

namespace nqmvr::test {
namespace {

// The factory functions are static and take no context, so they reach the live RecordingComponents
// through this pointer.
RecordingComponents* g_active = nullptr;

// Compares raw bytes, so any padding or reserved fields count as well.
bool SameVideo(const VideoFrameInfo& a, const VideoFrameInfo& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool SameAudio(const AudioFrameInfo& a, const AudioFrameInfo& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

bool HandOver::operator==(const HandOver& o) const {
  return kind == o.kind && data == o.data && SameVideo(video, o.video) && SameAudio(audio, o.audio);
}

DecodeResult Recorder::Record(HandOver h) {
  // Logged before the result is looked at, so refused calls appear too. This is a copy, because
  // the original is moved into last_ below. A second accepted call replaces a frame nobody
  // fetched, but both stay in the log.
  log_->handOvers.push_back(h);
  if (decodeResult == NQ_OK && produceFrames) {
    last_ = std::move(h);
    pending_ = true;
  }
  return decodeResult;
}

const HandOver* Recorder::TakePending(DecodedFrame* out, uint32_t* pending) {
  *pending = 0;
  if (!pending_) return nullptr;
  pending_ = false;
  // Points into last_, so the bytes hold only until the next accepted Decode with produceFrames
  // set.
  out->data = last_.data.data();
  out->dataLength = uint32_t(last_.data.size());
  return &last_;
}

DecodeResult RecordingVideoDecoder::Decode(const uint8_t* data, uint32_t length, const VideoFrameInfo* info) {
  HandOver h;
  h.kind = 1;
  // With length 0 the data pointer is not touched.
  if (length) h.data.assign(data, data + length);
  h.video = *info;
  return Record(std::move(h));
}

DecodeResult RecordingVideoDecoder::GetFrame(DecodedFrame* out, uint32_t* pending) {
  const HandOver* h = TakePending(out, pending);
  if (!h) return NQ_ERR_NEED_MORE_DATA;
  WriteVideoPictureFrame(h->video, 0, out->data, out->dataLength, out);
  return NQ_OK;
}

// The count is only stored for the test to read; no frame is dropped because of it.
DecodeResult RecordingVideoDecoder::SetThrowBFrameNum(uint32_t count, uint32_t* previous) {
  *previous = throwBFrames;
  throwBFrames = count;
  return NQ_OK;
}

DecodeResult RecordingVideoDecoder::ClearBuffer() {
  DropPending();
  ++log_->videoClears;
  return NQ_OK;
}

DecodeResult RecordingAudioDecoder::Decode(const uint8_t* data, uint32_t length, const AudioFrameInfo* info) {
  HandOver h;
  h.kind = 0;
  if (length) h.data.assign(data, data + length);
  h.audio = *info;
  return Record(std::move(h));
}

DecodeResult RecordingAudioDecoder::GetFrame(DecodedFrame* out, uint32_t* pending) {
  const HandOver* h = TakePending(out, pending);
  if (!h) return NQ_ERR_NEED_MORE_DATA;
  WriteAudioBlockFrame(h->audio, 0, out->data, out->dataLength, out);
  return NQ_OK;
}

DecodeResult RecordingAudioDecoder::ClearBuffer() {
  DropPending();
  ++log_->audioClears;
  return NQ_OK;
}

RecordingComponents::RecordingComponents() {
  factory_ = {DefaultComponentFactory().makeParser, MakeVideo, MakeAudio};
  // Set before the factory is installed, and cleared after it is removed, so that the factory
  // functions do not find a null pointer.
  g_active = this;
  SetComponentFactoryForTesting(&factory_);
}

RecordingComponents::~RecordingComponents() {
  SetComponentFactoryForTesting(nullptr);
  g_active = nullptr;
}

DecodeResult RecordingComponents::MakeVideo(uint32_t videoFormat, std::unique_ptr<VideoDecoder>& out) {
  out.reset();
  // Cleared first, so a format without a fake leaves video() null instead of pointing at an
  // earlier handle's decoder.
  g_active->video_ = nullptr;
  switch (videoFormat) {
    case VIDEO_H264_VARIANT:
    case VIDEO_H264:
    case VIDEO_MPEG4:
    case VIDEO_MJPEG: {
      auto v = std::make_unique<RecordingVideoDecoder>(&g_active->log_);
      // The raw pointer is taken before ownership moves to the caller; it dangles once the handle
      // is gone.
      g_active->video_ = v.get();
      out = std::move(v);
      return NQ_OK;
    }
    default:
      return NQ_OK;
  }
}

DecodeResult RecordingComponents::MakeAudio(uint32_t audioFormat, std::unique_ptr<AudioDecoder>& out) {
  out.reset();
  g_active->audio_ = nullptr;
  switch (audioFormat) {
    case AUDIO_G711_ULAW:
    case AUDIO_G711_ALAW:
    case AUDIO_G7221_1:
    case AUDIO_G7221_2:
    case AUDIO_G7221_3:
    case AUDIO_G7221:
    case AUDIO_MPEG: {
      auto a = std::make_unique<RecordingAudioDecoder>(&g_active->log_);
      g_active->audio_ = a.get();
      out = std::move(a);
      return NQ_OK;
    }
    // An unlisted format is no error: the result is NQ_OK with an empty pointer.
    default:
      return NQ_OK;
  }
}

}  // namespace nqmvr::test
