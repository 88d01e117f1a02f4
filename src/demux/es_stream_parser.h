// What the two elementary-stream parsers (system format 0) share: bare
// video collected in one linear input buffer, cut into frames at start
// codes, and every I and P frame handed to the video adapter as a one-frame
// group behind a FrameHeader built here. Time stamps are made up from the
// frame rate of the last sequence header.
//
// A frame is the units (a start code and what follows up to the next start
// code) up to and including the unit that ends it (a VOP, or an H.264
// slice); a unit is complete only once the next start code has arrived.
// The scan keeps its place across calls (the unit it stopped in and where
// the start-code search goes on), so input fed a byte at a time costs time
// linear in its length and cuts the same frames as input fed at once.
//
// A frame that leaves no room in the input buffer for the piece the caller
// was last refused can never complete: it is given up (from its unfinished
// unit on, or that unit itself when it fills the buffer), so that a caller
// feeding pieces of one size is not refused for good.
#pragma once
#include <cstdint>

#include "common/aligned_buffer.h"
#include "common/frame_records.h"
#include "demux/stream_parser.h"

namespace nqmvr {

// The differences between the twins that are plain values.
struct EsSyntax {
  uint32_t startCodeLength;  // 3 (00 00 01) or 4 (00 00 00 01)
  uint32_t encoderFlags;     // of every FrameHeader built
  bool fieldFlags;           // interlaced and fieldRebuild are written into the info
};

class EsStreamParser : public StreamParser {
 public:
  DecodeResult SetDecoders(VideoDecoder* video, AudioDecoder* audio) override;
  DecodeResult SetBufferSize(uint32_t bytes) override;
  DecodeResult InputData(const uint8_t* data, uint32_t length) override;
  DecodeResult GetNextFrame(int32_t* kind) override;
  DecodeResult SetHeader(const uint8_t* header) override;
  DecodeResult SetSkipAudio(uint32_t flag) override;
  DecodeResult SetSkipVideo(uint32_t flag) override;
  DecodeResult SetSecretKey(uint32_t mode, const uint8_t* key, int32_t keyBits) override;
  DecodeResult ClearBuffer() override;

  // For tests.
  uint32_t bufferSize() const { return bufferSize_; }
  uint32_t readPos() const { return readPos_; }
  uint32_t dataEnd() const { return dataEnd_; }
  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }
  uint32_t interlaced() const { return interlaced_; }
  uint32_t frameRate() const { return frameRate_; }
  int32_t frameType() const { return frameType_; }
  uint32_t gotKey() const { return gotKey_; }
  uint32_t synced() const { return synced_; }

 protected:
  explicit EsStreamParser(const EsSyntax& syntax) : syntax_(syntax) {}

  // The unit at `unit` (a start code and at least one byte more) ends a
  // frame.
  virtual bool EndsFrame(const uint8_t* unit) const = 0;
  // Reads what the parser keeps from a complete unit of `length` bytes
  // (at least 4): a frame type or a sequence header.
  virtual void LookAtUnit(const uint8_t* unit, uint32_t length) = 0;

  // Frame types as the units give them.
  static constexpr int32_t kTypeI = 0;
  static constexpr int32_t kTypeP = 1;
  static constexpr int32_t kTypeB = 2;
  static constexpr int32_t kTypeNone = -1;

  uint32_t width_ = 0;
  uint32_t height_ = 0;
  uint32_t interlaced_ = 0;
  uint32_t frameRate_ = 0;
  int32_t frameType_ = kTypeNone;

 private:
  // Offset of the first start code at or after `from` whose byte after it
  // is also in the buffer, or dataEnd_ when there is none.
  uint32_t FindStartCode(uint32_t from) const;
  // The length of the next complete frame from readPos_, or 0 when the
  // buffer holds none yet (the scan position is then kept).
  uint32_t SplitFrame();
  void HandOver(uint32_t length);
  // The frame being collected leaves no room for the piece the caller was
  // last refused: with pieces of one size it would never complete.
  bool LeavesNoRoom() const;
  // True when the scan is parked in an unfinished unit and the bytes added
  // since hold no start code (the search position is moved past them).
  bool ParkedWithoutNews();
  void GiveUpFrame();
  void Compact() { CompactInput(inputBuffer_, readPos_, dataEnd_); }
  void ForgetScan() { scanUnit_ = 0, scanSearch_ = 0; }

  const EsSyntax syntax_;
  VideoDecoder* videoDecoder_ = nullptr;
  VideoFrameInfo info_ = {};
  AlignedBuffer inputBuffer_;
  uint32_t bufferSize_ = 0;
  uint32_t readPos_ = 0;
  uint32_t dataEnd_ = 0;
  AlignedBuffer frameBuffer_;
  uint32_t skipVideo_ = 0;
  uint32_t synced_ = 0;
  uint32_t handedOver_ = 0;
  uint32_t gotKey_ = 0;
  // Where the scan of the frame at readPos_ stopped, as offsets from
  // readPos_: the unit whose end was not found yet, and the first position
  // the start-code search has not tested (0: the unit's own start + 4).
  uint32_t scanUnit_ = 0;
  uint32_t scanSearch_ = 0;
  // The length of the last input refused for want of room (0 once input is
  // taken).
  uint32_t refusedLength_ = 0;
  // Set when a unit that filled the buffer was given up: bytes up to the
  // next start code are dropped as before the first one.
  uint32_t resync_ = 0;
};

}  // namespace nqmvr
