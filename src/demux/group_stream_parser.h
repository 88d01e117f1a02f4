// The parser of the packet-group stream (system format 1): groups of a
// 48-byte group header and up to three video or six audio blocks, each
// block a FrameHeader and its payload, possibly enciphered.
#pragma once
#include <cstdint>
#include <memory>

#include "common/aligned_buffer.h"
#include "common/frame_records.h"
#include "common/media_header.h"
#include "crypto/block_cipher.h"
#include "demux/group_stream_format.h"
#include "demux/stream_parser.h"

namespace nqmvr {

// True when the packed date-time word names a valid calendar date and time
// (a day of 0 passes).
bool CheckGlobalTime(uint32_t packedDateTime);

class GroupStreamParser : public MuxedStreamParser {
 public:
  GroupStreamParser() = default;
  ~GroupStreamParser() override = default;

  DecodeResult SetBufferSize(uint32_t bytes) override;
  DecodeResult InputData(const uint8_t* data, uint32_t length) override;
  DecodeResult GetNextFrame(int32_t* kind) override;
  DecodeResult SetHeader(const uint8_t* header) override;
  DecodeResult SetSecretKey(uint32_t mode, const uint8_t* key, int32_t keyBits) override;
  DecodeResult ClearBuffer() override;

  // For tests.
  uint32_t bufferSize() const { return bufferSize_; }
  uint32_t readPos() const { return readPos_; }
  uint32_t dataEnd() const { return dataEnd_; }
  const uint8_t* inputBuffer() const { return inputBuffer_.data(); }
  bool hasKey() const { return keySchedule_ != nullptr; }

 private:
  static constexpr int32_t kIncomplete = -1;
  static constexpr int32_t kInvalid = -2;

  // Bytes left after the group at p, kIncomplete or kInvalid. On
  // kIncomplete, *needed is the span from p that the next step must see.
  int32_t FindGroup(uint8_t* p, uint32_t n, uint64_t* needed);
  bool CheckGroupHeader(uint8_t* g);
  bool CheckBlockHeader(const uint8_t* b) const;
  bool ComputePictureSize(uint8_t* g);
  DecodeResult HandOver(const uint8_t* g, uint32_t length);
  DecodeResult FillVideoInfo(const uint8_t* g);
  DecodeResult FillAudioInfo(const uint8_t* g, const uint8_t* firstBlock);
  void Resync();
  void Compact() { CompactInput(inputBuffer_, readPos_, dataEnd_); }

  VideoFrameInfo videoInfo_ = {};
  AudioFrameInfo audioInfo_ = {};
  AlignedBuffer inputBuffer_;
  uint32_t bufferSize_ = 0;
  uint32_t readPos_ = 0;
  uint32_t dataEnd_ = 0;
  // The length of the last input refused for want of room (0 after input
  // was taken): a group that cannot complete beside a piece of that size is
  // given up.
  uint32_t refusedLength_ = 0;
  std::unique_ptr<KeySchedule> keySchedule_;
  uint8_t headerCopy_[kMediaFileHeaderSize] = {};
  uint32_t width_ = 0;
  uint32_t height_ = 0;
  uint32_t variant_ = 0;
  uint32_t handedOver_ = 0;
  int32_t lastKind_ = -1;
};

}  // namespace nqmvr
