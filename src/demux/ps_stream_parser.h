// The parser of MPEG-2 program streams (system format 2): packs, the
// program stream map and the PES packets of one video (0xE0) and one audio
// (0xC0) stream. Streams whose map carries the maker's company mark are read
// in the marked form: the frame number comes from the pack stuffing, the
// frame type from the unit in front of each PES (PSM: I, pack: P, a PES
// priority of 0: B) and the frame boundaries from the PES header's last
// byte. Other streams are read as plain program streams: frames end at the
// next PES with a PTS and are typed and sized from the bitstream.
//
// ps_stream_parser.cpp reads the units and collects each frame's payload;
// ps_frame_handover.cpp types, groups and hands the complete frames over.
#pragma once
#include <cstdint>

#include "common/aligned_buffer.h"
#include "common/frame_records.h"
#include "common/media_header.h"
#include "demux/stream_parser.h"
#include "demux/wall_clock.h"

namespace nqmvr {

// Frame kinds of PsStreamState::kind.
inline constexpr uint32_t PS_KIND_B = 0;
inline constexpr uint32_t PS_KIND_P = 1;
inline constexpr uint32_t PS_KIND_I = 3;
inline constexpr uint32_t PS_KIND_AUDIO = 4;

inline constexpr uint8_t PS_STREAM_VIDEO = 0xE0;
inline constexpr uint8_t PS_STREAM_AUDIO = 0xC0;

// The one buffer that collects the raw PES payloads of a plain stream's frame.
inline constexpr uint32_t PS_PES_BUFFER_SIZE = 2048000;
// Bytes ahead of a video frame's payload, kept for its FrameHeader.
inline constexpr uint32_t PS_FRAME_HEADER_SPACE = 20;
// The default frame duration, 90 kHz units (40 ms).
inline constexpr uint32_t PS_DEFAULT_FRAME_DURATION = 3600;

// Advances the clock by d milliseconds, carrying at most one second (and
// from there minute, hour, day, month, year) per call.
void AdvanceWallClock(WallClock& clock, uint32_t d);

// The state of the PES being read (first group) and the stream description
// (second group).
struct PsStreamState {
  uint32_t kind = 0;
  uint32_t streamId = 0;
  uint32_t pesLength = 0;  // bytes of the current frame in the PES buffer
  uint32_t pts = 0;        // PTS bits 32..1 (45 kHz)
  uint32_t psmSeen = 0;
  uint32_t streamsPresent = 0;  // bit 0 video, 1 audio, 2 private stream
  uint32_t videoStreamType = 0;
  uint32_t audioStreamType = 0;
  uint32_t privateStreamType = 0;

  struct Description {
    uint32_t makerMark = 0;
    uint32_t frameNumber = 0;
    uint32_t width = 0, height = 0;
    uint32_t interlaced = 0;
    uint32_t bFramesPerGroup = 0;
    uint32_t frameDuration = 0;
    uint32_t clipPresent = 0, clippedWidth = 0, clippedHeight = 0;
    uint32_t audioBlockLength = 0;
    uint32_t audioChannelCode = 0;  // channels - 1
    uint32_t audioSampleRate = 0;
    uint32_t audioBitRate = 0;
    WallClock clock;
  } d;
};

class PsStreamParser : public MuxedStreamParser {
 public:
  PsStreamParser() = default;
  ~PsStreamParser() override = default;

  DecodeResult SetBufferSize(uint32_t bytes) override;
  DecodeResult InputData(const uint8_t* data, uint32_t length) override;
  DecodeResult GetNextFrame(int32_t* kind) override;
  DecodeResult SetHeader(const uint8_t* header) override;
  DecodeResult ClearBuffer() override;

  // For tests.
  const PsStreamState& current() const { return current_; }
  uint32_t bufferSize() const { return bufferSize_; }
  uint32_t readPos() const { return readPos_; }
  uint32_t dataEnd() const { return dataEnd_; }

 private:
  // What reading one unit came to: more bytes needed, refused, or consumed
  // (with the bytes it took, 0 when a held frame was released first).
  enum class Unit { kNeedMore, kRefused, kConsumed };

  Unit ReadUnit(const uint8_t* p, uint32_t n, uint32_t* used);
  Unit ReadPack(const uint8_t* p, uint32_t n, uint32_t* used);
  Unit ReadPsm(const uint8_t* p, uint32_t n, uint32_t* used);
  bool ReadDescriptors(const uint8_t* p, int64_t begin, int64_t end);
  void ReadDescriptor(const uint8_t* d, uint32_t length);
  Unit ReadPes(const uint8_t* p, uint32_t n, uint32_t* used);
  void AppendPayload(const PsStreamState& s, const uint8_t* data, uint32_t n);
  void Resync();
  void Compact() { CompactInput(inputBuffer_, readPos_, dataEnd_); }

  // ps_frame_handover.cpp
  void HandOverFrame(uint8_t* data, uint32_t length, PsStreamState& s);
  bool TypeVideoFrame(PsStreamState& s);
  void VideoPath(uint8_t* data, uint32_t length, const PsStreamState& s);
  void AudioPath(const uint8_t* data, uint32_t length, const PsStreamState& s);
  bool AppendToGroup(const uint8_t* data, uint32_t length);
  void DiscardGroup();
  // bFrames: the B frames behind the group's anchor.
  void HandOverVideo(const PsStreamState& s, uint32_t bFrames);
  void HandOverAudio(const PsStreamState& s);
  void FillVideoInfo(const PsStreamState& s, uint32_t bFrames);
  void FillAudioInfo(const PsStreamState& s);
  void UpdateWallClock(PsStreamState& s);

  VideoFrameInfo info_ = {};
  AudioFrameInfo audioInfo_ = {};
  AlignedBuffer inputBuffer_;
  uint32_t bufferSize_ = 0;
  uint32_t readPos_ = 0;
  uint32_t dataEnd_ = 0;
  // Set while a resynchronisation has not yet found a pack start code in
  // the bytes received: it goes on with the next bytes before any unit is
  // read, so the split of the input into pieces does not change the units.
  uint32_t searching_ = 0;
  AlignedBuffer payloadBuffer_;
  uint32_t payloadFill_ = 0;
  AlignedBuffer frameBuffer_;
  uint32_t frameLength_ = 0;
  AlignedBuffer pesBuffer_;
  PsStreamState current_;
  PsStreamState saved_;
  uint32_t frameHeld_ = 0;
  uint32_t heldBFrames_ = 0;
  uint32_t lastAnchorPts_ = 0;
  uint32_t handedOver_ = 0;
  int32_t lastKind_ = -1;
  uint8_t headerCopy_[kMediaFileHeaderSize] = {};
};

}  // namespace nqmvr
