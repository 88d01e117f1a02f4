// The parser of RTP sessions (system format 4): one RTP packet per
// InputData call, queued whole and handled in arrival order. Video on
// payload type 96 (H.264 single NAL units, FU-A and STAP-A, or MPEG-4
// frames ended by the marker bit), G.711 on 0, MPEG audio on 14, and the
// maker's information packet on 112 with the wall clock in its header
// extension.
#pragma once
#include <cstdint>
#include <memory>

#include "common/aligned_buffer.h"
#include "common/frame_records.h"
#include "common/media_header.h"
#include "demux/packet_queue.h"
#include "demux/rtp_packet.h"
#include "demux/stream_parser.h"
#include "demux/video_header_readers.h"
#include "demux/wall_clock.h"

namespace nqmvr {

inline constexpr uint32_t RTP_PT_G711 = 0;
inline constexpr uint32_t RTP_PT_MPEG_AUDIO = 14;
inline constexpr uint32_t RTP_PT_VIDEO = 96;
inline constexpr uint32_t RTP_PT_INFORMATION = 112;

// Kinds of what the parser hands over: the frame kinds of the header
// readers and one for an audio block.
inline constexpr uint32_t RTP_KIND_AUDIO = 7;

struct RtpStreamState {
  uint32_t kind = 0;
  uint32_t timeStamp = 0;
  WallClock clock;
  uint32_t frameCounter = 0;
  VideoHeaderInfo headerInfo;
  uint32_t afterIFrame = 0;
  uint32_t heldBFrames = 0;
  uint32_t lastAnchorTimeStamp = 0;
  // Set by the first anchor frame: before it there is no time stamp to
  // advance the wall clock from.
  uint32_t haveAnchor = 0;
};

class RtpStreamParser : public MuxedStreamParser {
 public:
  RtpStreamParser() = default;
  ~RtpStreamParser() override;

  DecodeResult SetBufferSize(uint32_t bytes) override;
  DecodeResult InputData(const uint8_t* data, uint32_t length) override;
  DecodeResult GetNextFrame(int32_t* kind) override;
  DecodeResult SetHeader(const uint8_t* header) override;
  DecodeResult ClearBuffer() override;

  // For tests.
  const RtpStreamState& state() const { return state_; }
  uint32_t frameLength() const { return frameLength_; }
  uint32_t bufferSize() const { return bufferSize_; }

 private:
  // Handles the packet from `resume` on (a STAP-A unit offset, else 0).
  // Answers the offset of the next STAP-A unit when a hand-over stopped the
  // unpacking with units left, else 0.
  uint32_t HandlePacket(const uint8_t* p, uint32_t length, uint32_t resume);
  uint32_t HandleH264(const RtpPacket& rtp, const uint8_t* p, uint32_t resume);
  void HandleNalUnit(const uint8_t* nal, uint32_t n, uint32_t timeStamp);
  void HandleFuA(const uint8_t* payload, uint32_t n, uint32_t timeStamp);
  void HandleMpeg4(const RtpPacket& rtp, const uint8_t* p);
  void HandleAudio(const RtpPacket& rtp, const uint8_t* p);
  void HandleInformation(const RtpPacket& rtp, const uint8_t* p);
  void ReadDateTime(const uint8_t* descriptor, uint32_t size);

  void AppendToFrame(const uint8_t* bytes, uint32_t n);
  void AppendStartCode();
  void CompleteFrame(uint32_t timeStamp);
  void GroupFrame();
  void AppendToGroup(const uint8_t* bytes, uint32_t n);
  void HandOverHeldFrame();
  // Hands the group (video) to its adapter.
  void HandOver();
  void FillVideoInfo();
  void FillAudioInfo(uint32_t blockLength);
  void AdvanceWallClock(uint32_t timeStamp);

  VideoFrameInfo info_ = {};
  AudioFrameInfo audioInfo_ = {};
  PacketQueue queue_;
  uint32_t bufferSize_ = 0;
  AlignedBuffer frameBuffer_;
  uint32_t frameLength_ = 0;
  AlignedBuffer groupBuffer_;
  uint32_t groupLength_ = 0;
  uint32_t handedOver_ = 0;
  int32_t lastKind_ = -1;
  std::unique_ptr<HeaderReader> reader_;
  RtpStreamState state_;
  RtpStreamState heldState_;  // of the P frame waiting for a B frame
  bool pendingHandOver_ = false;  // a second hand-over waits for the next call
  uint8_t headerCopy_[kMediaFileHeaderSize] = {};
  // The packet being handled across calls: a STAP-A whose units are not
  // all taken yet, and the offset of the next one.
  PacketNode* current_ = nullptr;
  uint32_t resume_ = 0;
};

}  // namespace nqmvr
