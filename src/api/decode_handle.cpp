#include "api/decode_handle.h"

#include "api/components.h"
#include "common/bytes.h"
#include "common/media_header.h"

namespace nqmvr {

DecodeHandle::~DecodeHandle() { Reset(); }

bool DecodeHandle::SetLastError(DecodeResult result) {
  uint32_t error = ErrorNumberFor(result);
  if (error == 0) return true;
  lastError_ = error;
  return false;
}

DecodeResult DecodeHandle::Open(const uint8_t* header, uint32_t bufferSize) {
  if (!header) return NQ_ERR_BAD_ARGUMENT;
  DecodeResult r = NQ_OK;
  // Each step stops at the first failure; every stop ends in one reset.
  [&] {
    Reset();
    if ((r = CheckHeader(header)) != NQ_OK) return;
    if ((r = CreateParser()) != NQ_OK) return;
    if ((r = parser_->SetBufferSize(bufferSize)) != NQ_OK) return;
    if ((r = parser_->SetHeader(header)) != NQ_OK) return;
    if ((r = CreateVideoDecoder()) != NQ_OK) return;
    if ((r = CreateAudioDecoder()) != NQ_OK) return;
    r = AttachDecoders();
  }();
  if (r != NQ_OK) Reset();
  return r;
}

DecodeResult DecodeHandle::Reset() {
  parser_.reset();
  videoDecoder_.reset();
  audioDecoder_.reset();
  return NQ_OK;
}

bool DecodeHandle::CheckOldHeader(const uint8_t* header) {
  uint32_t magic = load_le32(header);
  if (magic != MAGIC_4NQH && magic != MAGIC_4NQM) return false;
  systemFormat_ = SYSTEM_GROUP;
  videoFormat_ = magic == MAGIC_4NQH ? VIDEO_H264_VARIANT : VIDEO_MPEG4;
  audioFormat_ = load_le32(header + OLD_HEADER_AUDIO_FORMAT);
  return true;
}

bool DecodeHandle::CheckNewHeader(const uint8_t* header) {
  if (load_le32(header) != MAGIC_QZVR) return false;
  systemFormat_ = load_le16(header + HEADER_SYSTEM_FORMAT);
  videoFormat_ = load_le16(header + HEADER_VIDEO_FORMAT);
  audioFormat_ = load_le16(header + HEADER_AUDIO_FORMAT);
  return true;
}

DecodeResult DecodeHandle::CheckHeader(const uint8_t* header) {
  if (CheckOldHeader(header) || CheckNewHeader(header)) return NQ_OK;
  return NQ_ERR_BAD_ARGUMENT;
}

DecodeResult DecodeHandle::CreateParser() {
  parser_.reset();
  return CurrentComponentFactory().makeParser(systemFormat_, videoFormat_, parser_);
}

DecodeResult DecodeHandle::CreateVideoDecoder() {
  videoDecoder_.reset();
  return CurrentComponentFactory().makeVideoDecoder(videoFormat_, videoDecoder_);
}

DecodeResult DecodeHandle::CreateAudioDecoder() {
  audioDecoder_.reset();
  return CurrentComponentFactory().makeAudioDecoder(audioFormat_, audioDecoder_);
}

DecodeResult DecodeHandle::AttachDecoders() {
  if (!parser_ || (!videoDecoder_ && !audioDecoder_)) return NQ_ERR_NOT_READY;
  return parser_->SetDecoders(videoDecoder_.get(), audioDecoder_.get());
}

DecodeResult DecodeHandle::InputData(const uint8_t* data, uint32_t length) {
  if (!data) return NQ_ERR_BAD_ARGUMENT;
  if (!parser_) return NQ_ERR_NOT_READY;
  return parser_->InputData(data, length);
}

DecodeResult DecodeHandle::GetOneFrame(DecodedFrame* frame) {
  if (!frame) return NQ_ERR_BAD_ARGUMENT;
  if (!parser_ || (!videoDecoder_ && !audioDecoder_)) return NQ_ERR_NOT_READY;
  for (;;) {
    if (pendingFrames_ == 0) {
      DecodeResult r = parser_->GetNextFrame(&lastKind_);
      if (r != NQ_OK) return r;
    }
    DecodeResult r;
    if (lastKind_ == 1)
      r = videoDecoder_ ? videoDecoder_->GetFrame(frame, &pendingFrames_) : NQ_ERR_NOT_READY;
    else
      r = audioDecoder_ ? audioDecoder_->GetFrame(frame, &pendingFrames_) : NQ_ERR_NOT_READY;
    if (r == NQ_OK) return NQ_OK;
    // A frame the adapter refused or produced nothing for: take the next one.
    // An adapter that fails has nothing more to hand out for that frame.
    pendingFrames_ = 0;
  }
}

DecodeResult DecodeHandle::SetThrowBFrameNum(uint32_t count, uint32_t* previous) {
  if (!previous || count > 2) return NQ_ERR_BAD_ARGUMENT;
  if (!videoDecoder_) return NQ_ERR_NOT_READY;
  return videoDecoder_->SetThrowBFrameNum(count, previous);
}

DecodeResult DecodeHandle::SetSkipAudio(uint32_t flag) {
  if (!parser_) return NQ_ERR_NOT_READY;
  return parser_->SetSkipAudio(flag);
}

DecodeResult DecodeHandle::SetSkipVideo(uint32_t flag) {
  if (!parser_) return NQ_ERR_NOT_READY;
  return parser_->SetSkipVideo(flag);
}

DecodeResult DecodeHandle::SetSecretKey(uint32_t mode, const uint8_t* key, int32_t keyBits) {
  if (!key || keyBits > 256) return NQ_ERR_BAD_ARGUMENT;
  if (!parser_) return NQ_ERR_NOT_READY;
  return parser_->SetSecretKey(mode, key, keyBits);
}

DecodeResult DecodeHandle::GetLastError(uint32_t* error) const {
  *error = lastError_;
  return NQ_OK;
}

DecodeResult DecodeHandle::ClearBuffer() {
  if (!parser_ && !videoDecoder_ && !audioDecoder_) return NQ_ERR_NOT_READY;
  if (parser_) parser_->ClearBuffer();
  if (videoDecoder_) videoDecoder_->ClearBuffer();
  if (audioDecoder_) audioDecoder_->ClearBuffer();
  pendingFrames_ = 0;
  return NQ_OK;
}

}  // namespace nqmvr
