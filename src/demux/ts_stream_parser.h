// The parser of the MPEG-2 transport stream (system format 3): one program
// of H.264 or MPEG-4 video and MPEG audio or G.711 audio. Input chunks are
// queued in a fixed pool and read later as one byte stream: a packet may
// span chunks. Video PES payload is collected into frames, classified by
// the video header reader and grouped (a P frame may wait for one B frame);
// audio PES payload is handed over block by block.
#pragma once
#include <cstdint>
#include <memory>

#include "common/aligned_buffer.h"
#include "common/frame_records.h"
#include "common/media_header.h"
#include "demux/packet_queue.h"
#include "demux/stream_parser.h"
#include "demux/ts_packet_layer.h"
#include "demux/video_header_readers.h"

namespace nqmvr {

class TsStreamParser : public MuxedStreamParser {
 public:
  // Fixed size of the audio PES collection.
  static constexpr uint32_t kAudioBufferSize = 4096;
  // Room for the frame header that a video frame is given in place.
  static constexpr uint32_t kFrameHeaderRoom = FrameHeader::kSize;
  static constexpr uint32_t kNodeSize = 1128;

  TsStreamParser() = default;
  ~TsStreamParser() override;

  // bufferSize = (n / 1024 + 1) x 1128 for 1 <= n <= 5 MB, else 1024 x 1128;
  // a pool of bufferSize / 1128 nodes.
  DecodeResult SetBufferSize(uint32_t bytes) override;
  // One chunk of any size takes one node; NQ_ERR_BUFFER_FULL when none is free.
  DecodeResult InputData(const uint8_t* data, uint32_t length) override;
  // Parses queued input until one frame or block has been handed to an
  // adapter; the rest of that chunk is parsed by the next call.
  DecodeResult GetNextFrame(int32_t* kind) override;
  DecodeResult SetHeader(const uint8_t* header) override;
  // Drops partial frames and the held group; queued input stays.
  DecodeResult ClearBuffer() override;

  // For tests.
  uint32_t bufferSize() const { return bufferSize_; }
  int32_t freeNodes() const { return queue_.freeCount(); }
  uint32_t patCount() const { return patCount_; }
  uint32_t pmtCount() const { return pmtCount_; }
  uint16_t pmtPid() const { return pmtPid_; }
  uint16_t videoPid() const { return videoPid_; }
  uint16_t audioPid() const { return audioPid_; }

 private:
  // What travels with a video frame to the grouping and hand-over.
  struct FrameRecord {
    uint32_t width = 0, height = 0;
    uint32_t frameNumber = 0;
    uint32_t frameRate = 0;
    uint32_t pts = 0;  // 45 kHz units
    int32_t kind = 0;  // 3 I, 2 P, 1 B
    int32_t bFramesFollow = 0;
  };

  void Release();
  // Parses the current chunk from chunkPos_; true when bytes of it remain
  // after a hand-over.
  bool ParseChunk();
  void ParsePacket(const uint8_t* p);
  void AppendVideo(const uint8_t* data, uint32_t n);
  void AppendAudio(const uint8_t* data, uint32_t n);
  void CompleteVideo();
  void CompleteAudio();
  void Group(const uint8_t* data, uint32_t n, const FrameRecord& r);
  bool AppendGroup(const uint8_t* data, uint32_t n);
  void HandOverHeldFrame();
  void DiscardGroup();
  void HandOver(const FrameRecord& r);
  void FillVideoInfo(const FrameRecord& r);
  void FillAudioInfo(uint32_t length, uint32_t pts);

  VideoFrameInfo info_ = {};
  AudioFrameInfo audioInfo_ = {};
  uint8_t header_[kMediaFileHeaderSize] = {};
  uint32_t videoFormat_ = 0;

  uint32_t bufferSize_ = 0;
  PacketQueue queue_;
  PacketNode* chunk_ = nullptr;  // taken from the queue, parsed up to chunkPos_
  uint32_t chunkPos_ = 0;
  uint8_t partial_[kTsPacketSize] = {};  // a packet begun at the end of a chunk
  uint32_t partialLength_ = 0;

  AlignedBuffer groupBuffer_;
  AlignedBuffer videoPesBuffer_;
  AlignedBuffer audioPesBuffer_;
  std::unique_ptr<HeaderReaderHolder> holder_;

  uint16_t programNumber_ = 0;
  uint16_t pmtPid_ = 0;
  uint16_t videoPid_ = 0;
  uint16_t audioPid_ = 0;
  uint32_t patCount_ = 0;
  uint32_t pmtCount_ = 0;

  uint32_t videoLength_ = 0;
  uint32_t audioLength_ = 0;
  bool videoOverflow_ = false;  // payload was left out: the frame is cut short
  bool audioOverflow_ = false;
  uint32_t videoPts_ = 0;
  uint32_t audioPts_ = 0;
  uint32_t groupLength_ = 0;
  uint32_t groupFrames_ = 0;
  uint32_t heldBFrames_ = 0;
  FrameRecord heldRecord_;  // of the P frame waiting for a B frame
  bool pendingHandOver_ = false;  // a second hand-over waits for the next call
  FrameRecord pendingRecord_;

  uint32_t haveHeader_ = 0;
  uint32_t afterHeader_ = 0;
  int32_t bFramesFollow_ = 0;
  uint32_t width_ = 0;
  uint32_t height_ = 0;
  uint32_t frameRate_ = 0;
  uint32_t frameCounter_ = 0;

  uint32_t handedOver_ = 0;
  int32_t lastKind_ = -1;
};

}  // namespace nqmvr
