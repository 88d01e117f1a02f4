#include "demux/rtp_stream_parser.h"

#include <cstring>
#include <new>

#include "adapters/audio_decoder.h"
#include "adapters/video_decoder.h"
#include "common/bytes.h"
#include "common/component_maker.h"
#include "common/debug_trace.h"
#include "demux/frame_grouping.h"
#include "demux/parser_factory.h"

namespace nqmvr {
namespace {

constexpr uint32_t kNodeSize = 8192;
constexpr uint32_t kSpace = FrameHeader::kSize;
// A start fragment finding more than this under way (the header space and
// 50 bytes of parameter sets) takes it as the rest of a broken frame.
constexpr uint32_t kMaxBytesAheadOfFragment = 70;

constexpr uint8_t kStartCode[4] = {0, 0, 0, 1};

constexpr uint32_t kNalSlice = 1;
constexpr uint32_t kNalIdrSlice = 5;
constexpr uint32_t kNalDelimiter = 9;
constexpr uint32_t kNalStapA = 24;
constexpr uint32_t kNalFuA = 28;

constexpr uint8_t kDateTimeDescriptor = 0x40;

}  // namespace

RtpStreamParser::~RtpStreamParser() {
  // The queue frees only the nodes in its lists.
  if (current_) queue_.PutFree(current_);
}

DecodeResult RtpStreamParser::SetBufferSize(uint32_t bytes) {
  bytes = RequestedBufferSize(bytes);
  if (current_) {
    queue_.PutFree(current_);
    current_ = nullptr;
    resume_ = 0;
  }
  queue_.Clear();
  frameBuffer_.release();
  groupBuffer_.release();
  frameLength_ = groupLength_ = 0;
  pendingHandOver_ = false;
  bufferSize_ = 0;
  if (queue_.Init(bytes / kNodeSize, kNodeSize) != NQ_OK || !frameBuffer_.reset(bytes, PARSER_BUFFER_SLACK) ||
      !groupBuffer_.reset(bytes, PARSER_BUFFER_SLACK)) {
    queue_.Clear();
    frameBuffer_.release();
    groupBuffer_.release();
    return NQ_ERR_NO_MEMORY;
  }
  bufferSize_ = bytes;
  return NQ_OK;
}

DecodeResult RtpStreamParser::SetHeader(const uint8_t* header) {
  if (!header) return NQ_ERR_BAD_ARGUMENT;
  std::memcpy(headerCopy_, header, kMediaFileHeaderSize);
  reader_.reset();
  switch (load_le16(header + HEADER_VIDEO_FORMAT)) {
    case VIDEO_H264_VARIANT:
    case VIDEO_H264:
      reader_.reset(new (std::nothrow) H264HeaderReader);
      break;
    case VIDEO_MPEG4:
      reader_.reset(new (std::nothrow) Mpeg4HeaderReader);
      break;
    case VIDEO_MJPEG:
      // No RTP form of motion JPEG is assembled here.
      return NQ_ERR_UNSUPPORTED;
    default:
      // No video format: an audio-only session; video packets are dropped.
      return NQ_OK;
  }
  return reader_ ? NQ_OK : NQ_ERR_NO_MEMORY;
}

DecodeResult RtpStreamParser::InputData(const uint8_t* data, uint32_t length) {
  if (!data || length == 0) return NQ_ERR_BAD_ARGUMENT;
  PacketNode* node = queue_.TakeFree();
  if (!node) return NQ_ERR_BUFFER_FULL;
  if (node->capacity < length && queue_.Regrow(node, length) != NQ_OK) {
    // The node goes back without a buffer; a later packet regrows it.
    node->length = 0;
    queue_.PutFree(node);
    return NQ_ERR_NO_MEMORY;
  }
  std::memcpy(node->buffer.get(), data, length);
  node->length = length;
  queue_.PutFilled(node);
  return NQ_OK;
}

DecodeResult RtpStreamParser::GetNextFrame(int32_t* kind) {
  if (!kind) return NQ_ERR_BAD_ARGUMENT;
  handedOver_ = 0;
  if (pendingHandOver_) {
    // The second of two hand-overs that one frame caused.
    pendingHandOver_ = false;
    HandOver();
  }
  while (!handedOver_) {
    if (!current_) {
      current_ = queue_.TakeFilled();
      if (!current_) return NQ_ERR_NEED_MORE_DATA;
      resume_ = 0;
    }
    resume_ = HandlePacket(current_->buffer.get(), current_->length, resume_);
    if (resume_ == 0) {
      queue_.PutFree(current_);
      current_ = nullptr;
    }
  }
  *kind = lastKind_;
  return NQ_OK;
}

uint32_t RtpStreamParser::HandlePacket(const uint8_t* p, uint32_t length, uint32_t resume) {
  RtpPacket rtp;
  if (!ReadRtpPacket(p, length, &rtp)) return 0;
  if (rtp.payloadType == RTP_PT_INFORMATION) {
    HandleInformation(rtp, p);
    return 0;
  }
  // Every other packet needs its payload inside the packet, and a payload.
  if (!rtp.payloadValid || rtp.payloadLength == 0) return 0;
  switch (rtp.payloadType) {
    case RTP_PT_G711:
    case RTP_PT_MPEG_AUDIO:
      if (!skipAudio_) HandleAudio(rtp, p);
      return 0;
    case RTP_PT_VIDEO:
      if (skipVideo_) return 0;
      switch (load_le16(headerCopy_ + HEADER_VIDEO_FORMAT)) {
        case VIDEO_H264_VARIANT:
        case VIDEO_H264:
          return HandleH264(rtp, p, resume);
        case VIDEO_MPEG4:
          HandleMpeg4(rtp, p);
          return 0;
        default:
          return 0;
      }
    default:
      return 0;
  }
}

uint32_t RtpStreamParser::HandleH264(const RtpPacket& rtp, const uint8_t* p, uint32_t resume) {
  const uint8_t* payload = p + rtp.payloadOffset;
  const uint32_t n = rtp.payloadLength;
  const uint32_t type = payload[0] & 0x1F;
  if (type == kNalFuA) {
    HandleFuA(payload, n, rtp.timeStamp);
    return 0;
  }
  if (type != kNalStapA) {
    HandleNalUnit(payload, n, rtp.timeStamp);
    return 0;
  }
  // STAP-A: behind its one-byte header, units of a 16-bit size and a NAL
  // unit, each taken as if it had come alone with this packet's header. A
  // size running past the packet ends the unpacking. A unit that completes
  // a group ends this call; the next one resumes behind it.
  uint32_t off = resume ? resume : 1;
  while (n - off >= 2) {
    const uint32_t size = load_be16(payload + off);
    off += 2;
    if (size > n - off) return 0;
    const uint8_t* unit = payload + off;
    off += size;
    // Aggregates and fragments cannot nest inside an aggregate.
    const uint32_t unitType = size ? (unit[0] & 0x1F) : 0;
    if (size && unitType != kNalStapA && unitType != kNalFuA) HandleNalUnit(unit, size, rtp.timeStamp);
    if (handedOver_) return n - off >= 2 ? off : 0;
  }
  return 0;
}

void RtpStreamParser::HandleNalUnit(const uint8_t* nal, uint32_t n, uint32_t timeStamp) {
  const uint32_t type = nal[0] & 0x1F;
  if (type == kNalDelimiter) return;
  AppendStartCode();
  AppendToFrame(nal, n);
  if (type == kNalSlice || type == kNalIdrSlice) CompleteFrame(timeStamp);
}

void RtpStreamParser::HandleFuA(const uint8_t* payload, uint32_t n, uint32_t timeStamp) {
  if (n < 2) {
    frameLength_ = 0;
    return;
  }
  const uint8_t indicator = payload[0], header = payload[1];
  const uint32_t se = header & 0xC0;
  if (se == 0x80) {
    if (frameLength_ > kMaxBytesAheadOfFragment) frameLength_ = 0;
    AppendStartCode();
    const uint8_t nalHeader = uint8_t((indicator & 0xE0) | (header & 0x1F));
    AppendToFrame(&nalHeader, 1);
  }
  AppendToFrame(payload + 2, n - 2);
  if (se == 0x40) CompleteFrame(timeStamp);
}

void RtpStreamParser::HandleMpeg4(const RtpPacket& rtp, const uint8_t* p) {
  AppendToFrame(p + rtp.payloadOffset, rtp.payloadLength);
  if (rtp.marker) CompleteFrame(rtp.timeStamp);
}

void RtpStreamParser::AppendToFrame(const uint8_t* bytes, uint32_t n) {
  if (frameLength_ == 0) frameLength_ = kSpace;
  if (frameLength_ > bufferSize_ || n > bufferSize_ - frameLength_) return;
  std::memcpy(frameBuffer_.data() + frameLength_, bytes, n);
  frameLength_ += n;
}

void RtpStreamParser::AppendStartCode() { AppendToFrame(kStartCode, sizeof kStartCode); }

void RtpStreamParser::CompleteFrame(uint32_t timeStamp) {
  uint8_t* frame = frameBuffer_.data();
  const uint32_t length = frameLength_;
  frameLength_ = 0;
  if (!reader_ || length < kSpace) return;
  const uint8_t* data = frame + kSpace;
  const uint32_t n = length - kSpace;
  uint16_t frameType = 0;
  switch (reader_->Classify(data, n, &state_.headerInfo)) {
    case FRAME_KIND_I:
      state_.kind = FRAME_KIND_I;
      state_.afterIFrame = 1;
      frameType = FRAME_TYPE_I;
      break;
    case FRAME_KIND_P:
      state_.kind = FRAME_KIND_P;
      if (state_.afterIFrame) {
        state_.headerInfo.bFramesFollow =
            uint32_t(reader_->ParseSliceHeader(data, n, state_.headerInfo.interlaced));
        state_.afterIFrame = 0;
      }
      frameType = FRAME_TYPE_P;
      break;
    case FRAME_KIND_B:
      state_.kind = FRAME_KIND_B;
      frameType = FRAME_TYPE_B;
      break;
    default:
      return;
  }
  state_.timeStamp = timeStamp;
  state_.frameCounter += 1;
  const uint32_t flags =
      load_le16(headerCopy_ + HEADER_VIDEO_FORMAT) == VIDEO_MPEG4 ? 0 : ENCODER_FLAGS_BUILT_H264;
  MakeBuiltFrameHeader(frameType, flags, n).Write(frame);
  frameLength_ = length;
  GroupFrame();
  frameLength_ = 0;
}

void RtpStreamParser::GroupFrame() {
  const uint8_t* frame = frameBuffer_.data();
  const GroupingStep step =
      NextGroupingStep(int32_t(state_.kind), state_.heldBFrames != 0, state_.headerInfo.bFramesFollow != 0);
  if (step.releaseHeld) HandOverHeldFrame();
  switch (state_.kind) {
    case FRAME_KIND_P:
      AdvanceWallClock(state_.timeStamp);
      [[fallthrough]];
    case FRAME_KIND_I:
      groupLength_ = 0;
      state_.lastAnchorTimeStamp = state_.timeStamp;
      state_.haveAnchor = 1;
      AppendToGroup(frame, frameLength_);
      if (step.hold) {
        state_.heldBFrames = 1;
        heldState_ = state_;
      }
      if (step.handOver) HandOver();
      return;
    case FRAME_KIND_B:
      if (!step.take) return;
      state_.heldBFrames = 0;
      if (frameLength_ <= bufferSize_ - groupLength_) {
        AppendToGroup(frame, frameLength_);
      } else {
        // The B frame does not fit behind its anchor: the anchor goes alone,
        // announced as such.
        state_.kind = FRAME_KIND_P;
        state_.timeStamp = state_.lastAnchorTimeStamp;
      }
      HandOver();
      return;
    default:
      return;
  }
}

void RtpStreamParser::HandOverHeldFrame() {
  // The held P frame goes on alone, with what it had when it came.
  const RtpStreamState current = state_;
  state_ = heldState_;
  state_.heldBFrames = 0;
  HandOver();
  state_ = current;
  state_.heldBFrames = 0;
}

void RtpStreamParser::AppendToGroup(const uint8_t* bytes, uint32_t n) {
  if (groupLength_ > bufferSize_ || n > bufferSize_ - groupLength_) return;
  std::memcpy(groupBuffer_.data() + groupLength_, bytes, n);
  groupLength_ += n;
}

void RtpStreamParser::HandleAudio(const RtpPacket& rtp, const uint8_t* p) {
  const uint8_t* payload = p + rtp.payloadOffset;
  uint32_t n = rtp.payloadLength;
  switch (load_le16(headerCopy_ + HEADER_AUDIO_FORMAT)) {
    case AUDIO_MPEG:
      // The 4-byte MPEG audio header of RFC 2250 ahead of the frames.
      if (n <= 4) return;
      payload += 4;
      n -= 4;
      break;
    case AUDIO_G711_ULAW:
    case AUDIO_G711_ALAW:
      break;
    default:
      return;
  }
  state_.kind = RTP_KIND_AUDIO;
  state_.timeStamp = rtp.timeStamp;
  // The block goes behind a P frame that waits for its B frame; that group
  // stays.
  if (groupLength_ > bufferSize_ || n > bufferSize_ - groupLength_) n = 0;
  uint8_t* block = groupBuffer_.data() + groupLength_;
  if (n) std::memcpy(block, payload, n);
  if (audioDecoder_) {
    FillAudioInfo(n);
    audioDecoder_->Decode(block, n, &audioInfo_);
    lastKind_ = 0;
  }
  handedOver_ = 1;
}

void RtpStreamParser::HandOver() {
  if (handedOver_) {
    // One hand-over per GetNextFrame, so that the handle takes the output
    // of each Decode before the next: this group waits for the next call.
    pendingHandOver_ = true;
    return;
  }
  if (videoDecoder_) {
    FillVideoInfo();
    videoDecoder_->Decode(groupBuffer_.data(), groupLength_, &info_);
    lastKind_ = 1;
  }
  handedOver_ = 1;
  groupLength_ = 0;
}

void RtpStreamParser::FillVideoInfo() {
  VideoFrameInfo& v = info_;
  const RtpStreamState& s = state_;
  const uint32_t videoFormat = load_le16(headerCopy_ + HEADER_VIDEO_FORMAT);
  v.frameNumber = s.frameCounter;
  v.timeStampMs = s.timeStamp / 90;
  v.frameIntervalMs = FrameIntervalMs(s.headerInfo.frameRate);
  v.width = s.headerInfo.width;
  v.height = s.headerInfo.height;
  CopyWallClock(s.clock, v);
  const bool h264 = videoFormat != VIDEO_MPEG4;
  // A group that ends in a B frame is the anchor and the one B frame held
  // with it; the B frame comes first in display order, one frame interval
  // ahead.
  const bool withB = s.kind != FRAME_KIND_I && s.kind != FRAME_KIND_P;
  SetGroupCode(v, s.kind == FRAME_KIND_I, withB ? 1 : 0);
  if (withB && h264) v.timeStampMs -= v.frameIntervalMs;
  if (h264) {
    v.variant = videoFormat;
    v.interlaced = v.fieldRebuild = s.headerInfo.interlaced;
  }
}

void RtpStreamParser::FillAudioInfo(uint32_t blockLength) {
  AudioFrameInfo& a = audioInfo_;
  const RtpStreamState& s = state_;
  // Only MPEG audio and G.711 blocks come this far.
  DescribeAudioBlock(a, headerCopy_, blockLength);
  // MPEG audio runs on a 90 kHz clock, G.711 on an 8 kHz one.
  const bool mpeg = load_le16(headerCopy_ + HEADER_AUDIO_FORMAT) == AUDIO_MPEG;
  a.timeStampMs = mpeg ? s.timeStamp / 90 : s.timeStamp >> 3;
  CopyWallClock(s.clock, a);
}

void RtpStreamParser::HandleInformation(const RtpPacket& rtp, const uint8_t* p) {
  if (!rtp.extension || rtp.extensionOffset == 0) return;
  const uint8_t* ext = p + rtp.extensionOffset;
  const uint32_t profile = load_be16(ext);
  if (load_be16(ext + 2) == 0 || (profile != 1 && profile != 2)) return;
  // The descriptors run to the end of the packet, whatever the extension's
  // own length says.
  uint32_t pos = rtp.extensionOffset + 4;
  while (rtp.length - pos >= 2) {
    const uint8_t* d = p + pos;
    const uint32_t size = 2u + d[1];
    if (size > rtp.length - pos) return;
    if (d[0] == kDateTimeDescriptor) ReadDateTime(d, size);
    pos += size;
  }
}

void RtpStreamParser::ReadDateTime(const uint8_t* d, uint32_t size) {
  // Fields that lie beyond the descriptor's own length keep their values.
  if (size < 4 || d[2] != 'N' || d[3] != 'Q') DebugTrace("Morvane: company mark is not correct!\n");
  ReadDateTimeDescriptor(d, size, state_.clock);
}

void RtpStreamParser::AdvanceWallClock(uint32_t timeStamp) {
  if (!state_.haveAnchor) return;
  WallClock& s = state_.clock;
  const uint32_t reference = state_.lastAnchorTimeStamp;
  uint32_t d = timeStamp - reference;
  if (timeStamp < reference) d += 1;
  s.millisecond += d / 90;
  if (s.millisecond < 1000) return;
  s.second += s.millisecond / 1000;
  s.millisecond %= 1000;
  if (s.second < 60) return;
  s.minute += s.second / 60;
  s.second %= 60;
  if (s.minute < 60) return;
  s.hour += s.minute / 60;
  s.minute %= 60;
  if (s.hour <= 23) return;
  s.day += s.hour / 24;
  s.hour %= 24;
  if (s.day > DaysInMonth(s.month, s.year)) {
    s.day = 1;
    s.month += 1;
    if (s.month > 12) {
      s.month = 1;
      s.year += 1;
    }
  }
}

DecodeResult RtpStreamParser::ClearBuffer() {
  frameLength_ = 0;
  groupLength_ = 0;
  state_.heldBFrames = 0;
  pendingHandOver_ = false;
  return NQ_OK;
}

DecodeResult MakeRtpStreamParser(std::unique_ptr<StreamParser>& out) { return MakeComponent<RtpStreamParser>(out); }

}  // namespace nqmvr
