#include "demux/ts_stream_parser.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "adapters/audio_decoder.h"
#include "adapters/video_decoder.h"
#include "common/bytes.h"
#include "common/component_maker.h"
#include "demux/frame_grouping.h"
#include "demux/parser_factory.h"
#include "platform/trace.h"

namespace nqmvr {
namespace {

constexpr uint32_t kDefaultBufferSize = 1024 * TsStreamParser::kNodeSize;

// 45 kHz presentation time to milliseconds.
uint32_t PtsToMs(uint32_t pts) { return pts / 45; }

}  // namespace

TsStreamParser::~TsStreamParser() { Release(); }

void TsStreamParser::Release() {
  delete chunk_;  // a taken node belongs to the parser, not to the queue
  chunk_ = nullptr;
  chunkPos_ = 0;
  partialLength_ = 0;
  queue_.Clear();
  groupBuffer_.release();
  videoPesBuffer_.release();
  audioPesBuffer_.release();
  holder_.reset();
  bufferSize_ = 0;
  videoLength_ = audioLength_ = groupLength_ = groupFrames_ = heldBFrames_ = 0;
  pendingHandOver_ = false;
  videoOverflow_ = audioOverflow_ = false;
}

DecodeResult TsStreamParser::SetBufferSize(uint32_t bytes) {
  Release();
  const uint32_t size =
      BufferSizeRequestValid(bytes) ? (bytes / 1024 + 1) * kNodeSize : kDefaultBufferSize;
  holder_.reset(new (std::nothrow) HeaderReaderHolder());
  if (!holder_ || queue_.Init(size / kNodeSize, kNodeSize) != NQ_OK ||
      !groupBuffer_.reset(size, PARSER_BUFFER_SLACK) || !videoPesBuffer_.reset(size) ||
      !audioPesBuffer_.reset(kAudioBufferSize)) {
    Release();
    return NQ_ERR_NO_MEMORY;
  }
  bufferSize_ = size;
  return NQ_OK;
}

DecodeResult TsStreamParser::SetHeader(const uint8_t* header) {
  if (!header) return NQ_ERR_BAD_ARGUMENT;
  std::memcpy(header_, header, kMediaFileHeaderSize);
  videoFormat_ = load_le16(header_ + HEADER_VIDEO_FORMAT);
  std::unique_ptr<TsHeaderReader> reader;
  if (videoFormat_ == VIDEO_H264_VARIANT || videoFormat_ == VIDEO_H264) {
    reader.reset(new (std::nothrow) TsH264HeaderReader());
  } else if (videoFormat_ == VIDEO_MPEG4) {
    reader.reset(new (std::nothrow) TsMpeg4HeaderReader());
  } else {
    return NQ_ERR_UNSUPPORTED;
  }
  if (!reader || !holder_) return NQ_ERR_NO_MEMORY;
  holder_->Reset(std::move(reader));
  return NQ_OK;
}

DecodeResult TsStreamParser::InputData(const uint8_t* data, uint32_t length) {
  if (!data || length == 0) return NQ_ERR_BAD_ARGUMENT;
  PacketNode* node = queue_.TakeFree();
  if (!node) return NQ_ERR_BUFFER_FULL;
  if (node->capacity < length && PacketQueue::Regrow(node, length) != NQ_OK) {
    delete node;  // withdrawn from the pool
    return NQ_ERR_NO_MEMORY;
  }
  std::memcpy(node->buffer.get(), data, length);
  node->length = length;
  return queue_.PutFilled(node);
}

DecodeResult TsStreamParser::GetNextFrame(int32_t* kind) {
  if (!kind) return NQ_ERR_BAD_ARGUMENT;
  handedOver_ = 0;
  if (pendingHandOver_) {
    // The second of two hand-overs that one frame or block caused.
    pendingHandOver_ = false;
    HandOver(pendingRecord_);
    if (handedOver_) {
      *kind = lastKind_;
      return NQ_OK;
    }
  }
  for (;;) {
    if (!chunk_) {
      chunk_ = queue_.TakeFilled();
      chunkPos_ = 0;
      if (!chunk_) return NQ_ERR_NEED_MORE_DATA;
    }
    if (!ParseChunk()) {
      queue_.PutFree(chunk_);
      chunk_ = nullptr;
    }
    if (handedOver_) {
      *kind = lastKind_;
      return NQ_OK;
    }
  }
}

bool TsStreamParser::ParseChunk() {
  const uint8_t* data = chunk_->buffer.get();
  const uint32_t length = chunk_->length;
  while (chunkPos_ < length) {
    if (partialLength_ > 0) {
      // Complete the packet that the previous chunk began.
      const uint32_t take = std::min(kTsPacketSize - partialLength_, length - chunkPos_);
      std::memcpy(partial_ + partialLength_, data + chunkPos_, take);
      partialLength_ += take;
      chunkPos_ += take;
      if (partialLength_ < kTsPacketSize) return false;
      partialLength_ = 0;
      ParsePacket(partial_);
    } else if (data[chunkPos_] != kTsSyncByte) {
      // Lost sync: go on at the next sync byte.
      const void* next = std::memchr(data + chunkPos_, kTsSyncByte, length - chunkPos_);
      chunkPos_ = next ? uint32_t(static_cast<const uint8_t*>(next) - data) : length;
      continue;
    } else if (length - chunkPos_ >= kTsPacketSize) {
      ParsePacket(data + chunkPos_);
      chunkPos_ += kTsPacketSize;
    } else {
      partialLength_ = length - chunkPos_;
      std::memcpy(partial_, data + chunkPos_, partialLength_);
      chunkPos_ = length;
      return false;
    }
    if (handedOver_) return chunkPos_ < length;
  }
  return false;
}

void TsStreamParser::ParsePacket(const uint8_t* p) {
  TsPacket packet;
  if (!ReadTsPacket(p, &packet) || !packet.payload || packet.pid == kTsNullPid) return;
  if (packet.pid == kTsPatPid) {
    platform::DebuggerMessage("zoltest: pat!\n");
    if (ReadTsPat(packet.payload, packet.payloadLength, &programNumber_, &pmtPid_) == NQ_OK)
      ++patCount_;
    return;
  }
  if (patCount_ == 0) return;
  if (packet.pid == pmtPid_) {
    platform::DebuggerMessage("zoltest: pmt!\n");
    if (ReadTsPmt(packet.payload, packet.payloadLength, programNumber_, &videoPid_, &audioPid_) ==
        NQ_OK)
      ++pmtCount_;
    return;
  }
  if (pmtCount_ == 0) return;

  const bool video = packet.pid == videoPid_;
  const bool audio = !video && packet.pid == audioPid_;
  const uint8_t* data = packet.payload;
  uint32_t n = packet.payloadLength;
  if (packet.unitStart) {
    PesStart pes;
    // Not a video or audio PES (another table, say): this packet is dropped.
    if (!ReadPesStart(data, n, &pes)) return;
    if (pes.hasPts) {
      // A PES with a time stamp begins the next frame or block of its stream.
      if (video) {
        if (videoLength_ > 0 || videoOverflow_) CompleteVideo();
        videoPts_ = pes.pts;
      } else if (audio) {
        if (audioLength_ > 0 || audioOverflow_) CompleteAudio();
        audioPts_ = pes.pts;
      }
    }
    if (pes.headerLength >= n) return;
    data += pes.headerLength;
    n -= pes.headerLength;
  }
  if (video) {
    AppendVideo(data, n);
  } else if (audio) {
    AppendAudio(data, n);
  }
}

void TsStreamParser::AppendVideo(const uint8_t* data, uint32_t n) {
  // A frame may take bufferSize - 20 bytes: its frame header is written in
  // front of it in place. Payload past that is left out, and so is all the
  // rest of that frame, which ends cut short.
  if (videoOverflow_ || n > bufferSize_ - kFrameHeaderRoom - videoLength_) {
    videoOverflow_ = true;
    return;
  }
  std::memcpy(videoPesBuffer_.data() + videoLength_, data, n);
  videoLength_ += n;
}

void TsStreamParser::AppendAudio(const uint8_t* data, uint32_t n) {
  if (audioOverflow_ || n > kAudioBufferSize - audioLength_) {
    audioOverflow_ = true;
    return;
  }
  std::memcpy(audioPesBuffer_.data() + audioLength_, data, n);
  audioLength_ += n;
}

void TsStreamParser::CompleteVideo() {
  uint8_t* frame = videoPesBuffer_.data();
  const uint32_t length = videoLength_;
  videoLength_ = 0;
  videoOverflow_ = false;
  VideoHeaderInfo header;
  const int32_t kind = holder_ ? holder_->Classify(frame, length, &header, &afterHeader_) : 0;
  switch (kind) {
    case FRAME_KIND_I:
      haveHeader_ = 1;
      // The reader fills the record only when it accepts a sequence header.
      if (header.width != 0 || header.height != 0) {
        width_ = header.width;
        height_ = header.height;
        frameRate_ = header.frameRate;
      }
      break;
    case FRAME_KIND_P:
      if (afterHeader_ == 1) {
        afterHeader_ = 0;
        bFramesFollow_ = videoFormat_ == VIDEO_MPEG4 ? 0 : ParseSliceHeaderTs(frame, length, 0);
      }
      break;
    case FRAME_KIND_B:
      break;
    default:
      return;
  }
  if (haveHeader_ == 0) return;

  FrameRecord r;
  r.width = width_;
  r.height = height_;
  r.frameNumber = frameCounter_;
  r.frameRate = frameRate_;
  r.pts = videoPts_;
  r.kind = kind;
  r.bFramesFollow = bFramesFollow_;
  if (skipVideo_ == 0) {
    std::memmove(frame + kFrameHeaderRoom, frame, length);
    const uint16_t type =
        kind == FRAME_KIND_P ? FRAME_TYPE_P : kind == FRAME_KIND_I ? FRAME_TYPE_I : FRAME_TYPE_B;
    const uint32_t flags = videoFormat_ == VIDEO_MPEG4 ? 0 : ENCODER_FLAGS_BUILT_H264;
    MakeBuiltFrameHeader(type, flags, length).Write(frame);
    Group(frame, length + kFrameHeaderRoom, r);
  }
  ++frameCounter_;
}

void TsStreamParser::Group(const uint8_t* data, uint32_t n, const FrameRecord& r) {
  const GroupingStep step = NextGroupingStep(r.kind, heldBFrames_ != 0, r.bFramesFollow != 0);
  if (step.releaseHeld) HandOverHeldFrame();
  if (step.take) AppendGroup(data, n);
  if (step.hold) {
    heldBFrames_ = 1;
    heldRecord_ = r;
  }
  if (!step.handOver) return;
  if (r.kind != FRAME_KIND_B) {
    HandOver(r);
    return;
  }
  heldBFrames_ = 0;
  // The group is numbered and timed by its anchor: the B picture comes out
  // first, one frame interval before the anchor.
  FrameRecord group = r;
  group.frameNumber = heldRecord_.frameNumber;
  group.pts = heldRecord_.pts;
  HandOver(group);
}

bool TsStreamParser::AppendGroup(const uint8_t* data, uint32_t n) {
  if (n > bufferSize_ - groupLength_) return false;
  std::memcpy(groupBuffer_.data() + groupLength_, data, n);
  groupLength_ += n;
  ++groupFrames_;
  return true;
}

void TsStreamParser::HandOverHeldFrame() {
  if (heldBFrames_ == 0) return;
  // A P frame that waited for a B frame in vain goes on alone.
  heldBFrames_ = 0;
  HandOver(heldRecord_);
}

void TsStreamParser::DiscardGroup() {
  groupLength_ = 0;
  groupFrames_ = 0;
  heldBFrames_ = 0;
}

void TsStreamParser::CompleteAudio() {
  const uint32_t length = audioLength_;
  audioLength_ = 0;
  audioOverflow_ = false;
  if (skipAudio_ != 0 || !audioDecoder_) return;
  // The block goes behind a P frame that waits for its B frame; that group
  // stays. A block's hand-over is the only one its completion causes.
  const uint32_t base = groupLength_;
  if (length == 0 || length > bufferSize_ - base) return;
  uint8_t* block = groupBuffer_.data() + base;
  std::memcpy(block, audioPesBuffer_.data(), length);
  FillAudioInfo(length, audioPts_);
  audioDecoder_->Decode(block, length, &audioInfo_);
  lastKind_ = 0;
  handedOver_ = 1;
}

void TsStreamParser::HandOver(const FrameRecord& r) {
  if (handedOver_) {
    // One hand-over per GetNextFrame, so that the handle takes the output
    // of each Decode before the next: this one waits in the group buffer.
    pendingHandOver_ = true;
    pendingRecord_ = r;
    return;
  }
  // A group that holds nothing (its frames did not fit) is not handed over.
  if (groupFrames_ == 0) {
    DiscardGroup();
    return;
  }
  if (videoDecoder_) {
    FillVideoInfo(r);
    videoDecoder_->Decode(groupBuffer_.data(), groupLength_, &info_);
    lastKind_ = 1;
    handedOver_ = 1;
  }
  DiscardGroup();
}

void TsStreamParser::FillVideoInfo(const FrameRecord& r) {
  info_.frameNumber = r.frameNumber;
  info_.timeStampMs = PtsToMs(r.pts);
  info_.frameIntervalMs = FrameIntervalMs(r.frameRate);
  info_.width = r.width;
  info_.height = r.height;
  const bool h264 = videoFormat_ != VIDEO_MPEG4;
  if (r.kind == FRAME_KIND_I || r.kind == FRAME_KIND_P) {
    SetGroupCode(info_, r.kind == FRAME_KIND_I, 0);
  } else if (h264) {
    // An anchor and one B frame (or the anchor alone when the B frame did
    // not fit). The B picture comes out first, one interval before the
    // anchor's time.
    const bool withB = groupFrames_ == 2;
    if (withB) info_.timeStampMs -= info_.frameIntervalMs;
    SetGroupCode(info_, false, withB ? 1 : 0);
  }
  if (h264) info_.variant = videoFormat_;
}

void TsStreamParser::FillAudioInfo(uint32_t length, uint32_t pts) {
  // Another format leaves the adapter the values of the last audio hand-over.
  if (DescribeAudioBlock(audioInfo_, header_, length)) audioInfo_.timeStampMs = PtsToMs(pts);
}

DecodeResult TsStreamParser::ClearBuffer() {
  videoLength_ = 0;
  audioLength_ = 0;
  videoOverflow_ = audioOverflow_ = false;
  pendingHandOver_ = false;
  DiscardGroup();
  return NQ_OK;
}

DecodeResult MakeTsStreamParser(std::unique_ptr<StreamParser>& out) {
  return MakeComponent<TsStreamParser>(out);
}

}  // namespace nqmvr
