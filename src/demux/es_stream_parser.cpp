#include "demux/es_stream_parser.h"

#include <algorithm>
#include <cstring>

#include "adapters/video_decoder.h"

namespace nqmvr {

DecodeResult EsStreamParser::SetDecoders(VideoDecoder* video, AudioDecoder* audio) {
  if (!video || audio) return NQ_ERR_BAD_ARGUMENT;
  videoDecoder_ = video;
  return NQ_OK;
}

DecodeResult EsStreamParser::SetBufferSize(uint32_t bytes) {
  const uint32_t size = RequestedBufferSize(bytes);
  inputBuffer_.release();
  frameBuffer_.release();
  bufferSize_ = 0;
  // What the old buffer held is gone with it.
  readPos_ = dataEnd_ = refusedLength_ = 0;
  resync_ = 0;
  ForgetScan();
  if (!inputBuffer_.reset(size) || !frameBuffer_.reset(size, PARSER_BUFFER_SLACK)) {
    inputBuffer_.release();
    frameBuffer_.release();
    return NQ_ERR_NO_MEMORY;
  }
  bufferSize_ = size;
  return NQ_OK;
}

DecodeResult EsStreamParser::InputData(const uint8_t* data, uint32_t length) {
  if (!data || length == 0) return NQ_ERR_BAD_ARGUMENT;
  if (length > bufferSize_ - dataEnd_) {
    refusedLength_ = length;
    return NQ_ERR_BUFFER_FULL;
  }
  refusedLength_ = 0;
  uint8_t* to = inputBuffer_.data() + dataEnd_;
  if (length <= 8) {
    for (uint32_t i = 0; i < length; ++i) to[i] = data[i];
  } else {
    std::memcpy(to, data, length);
  }
  dataEnd_ += length;
  return NQ_OK;
}

DecodeResult EsStreamParser::SetHeader(const uint8_t* header) { return header ? NQ_OK : NQ_ERR_BAD_ARGUMENT; }

DecodeResult EsStreamParser::SetSkipAudio(uint32_t) { return NQ_ERR_NOT_READY; }

DecodeResult EsStreamParser::SetSkipVideo(uint32_t flag) {
  skipVideo_ = flag;
  return NQ_OK;
}

DecodeResult EsStreamParser::SetSecretKey(uint32_t, const uint8_t*, int32_t) { return NQ_ERR_UNSUPPORTED; }

DecodeResult EsStreamParser::ClearBuffer() {
  readPos_ = dataEnd_ = refusedLength_ = 0;
  resync_ = 0;
  ForgetScan();
  return NQ_OK;
}

uint32_t EsStreamParser::FindStartCode(uint32_t from) const {
  const uint8_t* buf = inputBuffer_.data();
  const uint32_t zeros = syntax_.startCodeLength - 1;
  // The code's 01 byte must have one more byte behind it.
  if (dataEnd_ < 2 || from + zeros >= dataEnd_ - 1) return dataEnd_;
  const uint8_t* p = buf + from + zeros;
  const uint8_t* last = buf + dataEnd_ - 2;
  if (last - p < 16) {
    // A few new bytes (input fed in small pieces): no call worth making.
    for (; p <= last; ++p) {
      if (*p != 1) continue;
      bool found = true;
      for (uint32_t k = 1; k <= zeros; ++k) found = found && p[-int32_t(k)] == 0;
      if (found) return uint32_t(p - buf) - zeros;
    }
    return dataEnd_;
  }
  while (p <= last) {
    const uint8_t* one = static_cast<const uint8_t*>(std::memchr(p, 1, size_t(last - p) + 1));
    if (!one) break;
    bool found = true;
    for (uint32_t k = 1; k <= zeros; ++k) found = found && one[-int32_t(k)] == 0;
    if (found) return uint32_t(one - buf) - zeros;
    p = one + 1;
  }
  return dataEnd_;
}

DecodeResult EsStreamParser::GetNextFrame(int32_t* kind) {
  if (!kind) return NQ_ERR_BAD_ARGUMENT;
  handedOver_ = 0;
  for (;;) {
    if (!synced_ || resync_) {
      const uint32_t at = FindStartCode(readPos_);
      if (at == dataEnd_) {
        // Keep the bytes a start code could still begin in.
        const uint32_t keep = syntax_.startCodeLength;
        if (dataEnd_ - readPos_ > keep) readPos_ = dataEnd_ - keep;
        Compact();
        return NQ_ERR_NEED_MORE_DATA;
      }
      readPos_ = at;
      synced_ = 1;
      resync_ = 0;
      ForgetScan();
    }
    if (ParkedWithoutNews()) {
      Compact();
      return NQ_ERR_NEED_MORE_DATA;
    }
    const uint32_t length = SplitFrame();
    if (length == 0) {
      if (LeavesNoRoom()) {
        GiveUpFrame();
        continue;
      }
      Compact();
      return NQ_ERR_NEED_MORE_DATA;
    }
    HandOver(length);
    readPos_ += length;
    ForgetScan();
    if (handedOver_) {
      *kind = 1;
      return NQ_OK;
    }
  }
}

bool EsStreamParser::ParkedWithoutNews() {
  if (scanSearch_ == 0 || LeavesNoRoom()) return false;
  const uint32_t code = syntax_.startCodeLength;
  uint32_t at = readPos_ + scanSearch_;
  // Many new bytes go to the full search; a few (small pieces) are tested
  // here, without the calls of a split.
  if (dataEnd_ - at > code + 16) return false;
  const uint8_t* buf = inputBuffer_.data();
  for (; at + code < dataEnd_; ++at) {
    if (buf[at + code - 1] == 1 && buf[at] == 0 && buf[at + 1] == 0 && (code == 3 || buf[at + 2] == 0)) {
      scanSearch_ = at - readPos_;
      return false;
    }
  }
  scanSearch_ = at - readPos_;
  return true;
}

bool EsStreamParser::LeavesNoRoom() const {
  const uint32_t pending = dataEnd_ - readPos_;
  return pending > 0 && refusedLength_ <= bufferSize_ && uint64_t(pending) + refusedLength_ > bufferSize_;
}

void EsStreamParser::GiveUpFrame() {
  const uint32_t unit = readPos_ + scanUnit_;
  if (unit > readPos_) {
    // The frame starts again at its unfinished unit.
    readPos_ = unit;
  } else {
    // One unit fills the buffer: drop it and wait for the next start code.
    readPos_ += 1;
    resync_ = 1;
  }
  ForgetScan();
}

uint32_t EsStreamParser::SplitFrame() {
  const uint8_t* buf = inputBuffer_.data();
  uint32_t unit = readPos_ + scanUnit_;
  uint32_t search = scanSearch_ ? readPos_ + scanSearch_ : unit + 4;
  for (;;) {
    // A unit needs its start code and one byte more.
    if (dataEnd_ - unit <= syntax_.startCodeLength) break;
    const bool ends = EndsFrame(buf + unit);
    const uint32_t next = FindStartCode(std::max(search, unit + 4));
    if (next == dataEnd_) {
      // Positions from dataEnd_ - startCodeLength on were not tested.
      search = std::max(unit + 4, dataEnd_ - syntax_.startCodeLength);
      break;
    }
    LookAtUnit(buf + unit, next - unit);
    if (ends) return next - readPos_;
    unit = next;
    search = unit + 4;
  }
  scanUnit_ = unit - readPos_;
  scanSearch_ = search - readPos_;
  return 0;
}

void EsStreamParser::HandOver(uint32_t length) {
  if (skipVideo_ || !videoDecoder_) return;
  if (frameType_ == kTypeI)
    gotKey_ = 1;
  else if (frameType_ != kTypeP)
    return;
  if (!gotKey_) return;
  const uint32_t padded = (length + 3) & ~3u;
  if (uint64_t(FrameHeader::kSize) + padded > bufferSize_) return;

  const bool intra = frameType_ == kTypeI;
  uint8_t* out = frameBuffer_.data();
  MakeBuiltFrameHeader(intra ? FRAME_TYPE_I : FRAME_TYPE_P, syntax_.encoderFlags, padded).Write(out);
  std::memcpy(out + FrameHeader::kSize, inputBuffer_.data() + readPos_, length);
  std::memset(out + FrameHeader::kSize + length, 0, padded - length);
  const uint32_t frameLength = FrameHeader::kSize + padded;

  info_.width = width_;
  info_.height = height_;
  info_.frameIntervalMs = FrameIntervalMs(frameRate_);
  info_.frameNumber += 1;
  info_.timeStampMs += info_.frameIntervalMs;
  info_.groupMode = intra ? GROUP_MODE_KEY : GROUP_MODE_ANCHOR;
  info_.blockCount = 1;
  if (syntax_.fieldFlags) info_.interlaced = info_.fieldRebuild = interlaced_;
  videoDecoder_->Decode(out, frameLength, &info_);
  handedOver_ = 1;
}

}  // namespace nqmvr
