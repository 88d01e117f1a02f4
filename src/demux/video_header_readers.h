// The video header readers of the container parsers: they type each frame a
// parser cuts out (I, P, B or other) and read the few fields of an MPEG-4
// video object layer header (VOL) or an H.264 sequence parameter set (SPS)
// that a parser needs (size, frame rate, field coding).
//
// One algorithm each for the VOL, the SPS, the slice header and the frame
// classification; every parser has its own form of them, and the forms
// differ on purpose in limits, defaults, rounding and size corrections. The
// differences are data (video_header_forms.h); the entry points below pick
// a form:
//   RTP parser             HeaderReader: Mpeg4HeaderReader, H264HeaderReader
//   transport-stream       TsMpeg4HeaderReader, TsH264HeaderReader held by a
//                          HeaderReaderHolder; ParseSliceHeaderTs
//   program-stream         ParseH264Sps, GetH264SliceType, ParseMpeg4Vol
//   elementary-stream      Mpeg4EsParser::ReadVol, H264EsParser::ReadSps
//                          (demux/mpeg4_es_parser.h, demux/h264_es_parser.h)
//
// No reader looks at a byte past the length it is given: a header that needs
// bits beyond it is refused. The readers allocate nothing and keep no state.
#pragma once
#include <cstdint>
#include <memory>

namespace nqmvr {

// What a reader learns from a sequence header.
struct VideoHeaderInfo {
  uint32_t width = 0;   // luma samples
  uint32_t height = 0;  // frame height, also for field-coded H.264
  uint32_t frameRate = 0;
  uint32_t bFramesFollow = 0;  // P frames may be followed by B frames
  uint32_t interlaced = 0;     // field-coded H.264
};

// The answer of every Classify operation.
enum FrameKind : int32_t {
  FRAME_KIND_NONE = 0,  // not a frame the reader recognises
  FRAME_KIND_B = 1,
  FRAME_KIND_P = 2,
  FRAME_KIND_I = 3,
  FRAME_KIND_OTHER = 4,
};

// The reader interface of the RTP parser.
class HeaderReader {
 public:
  virtual ~HeaderReader() = default;
  // Types one assembled frame whose first byte is a start code; reads a
  // sequence header that starts the frame into *info.
  virtual FrameKind Classify(const uint8_t* data, uint32_t length, VideoHeaderInfo* info) = 0;
  // H.264: reads the first slice header of a P frame: 1 when B frames
  // follow, 0 when not, -1 when it is not a P slice.
  virtual int32_t ParseSliceHeader(const uint8_t* data, uint32_t length, uint32_t interlaced) = 0;
};

class Mpeg4HeaderReader final : public HeaderReader {
 public:
  FrameKind Classify(const uint8_t* data, uint32_t length, VideoHeaderInfo* info) override;
  int32_t ParseSliceHeader(const uint8_t* data, uint32_t length, uint32_t interlaced) override;
  // Finds the first 00 00 01 2x in the data and reads that VOL; writes
  // *info only when it accepts.
  static bool ReadVol(const uint8_t* data, uint32_t length, VideoHeaderInfo* info);
};

class H264HeaderReader final : public HeaderReader {
 public:
  FrameKind Classify(const uint8_t* data, uint32_t length, VideoHeaderInfo* info) override;
  int32_t ParseSliceHeader(const uint8_t* data, uint32_t length, uint32_t interlaced) override;
  // data: the 4-byte start code of an SPS unit; writes *info only when it
  // accepts.
  static bool ReadSps(const uint8_t* data, uint32_t length, VideoHeaderInfo* info);
};

// The readers of the transport-stream parser. Classify also sets
// *gotSequenceHeader to 1 whenever it answers I because the frame begins
// with a sequence header, accepted or not (a null pointer is allowed).
class TsHeaderReader {
 public:
  virtual ~TsHeaderReader() = default;
  virtual FrameKind Classify(const uint8_t* data, uint32_t length, VideoHeaderInfo* info,
                             uint32_t* gotSequenceHeader) = 0;
};

class TsMpeg4HeaderReader final : public TsHeaderReader {
 public:
  FrameKind Classify(const uint8_t* data, uint32_t length, VideoHeaderInfo* info,
                     uint32_t* gotSequenceHeader) override;
  static bool ReadVol(const uint8_t* data, uint32_t length, VideoHeaderInfo* info);
};

class TsH264HeaderReader final : public TsHeaderReader {
 public:
  FrameKind Classify(const uint8_t* data, uint32_t length, VideoHeaderInfo* info,
                     uint32_t* gotSequenceHeader) override;
  static bool ReadSps(const uint8_t* data, uint32_t length, VideoHeaderInfo* info);
};

// Owns at most one transport-stream reader; Classify answers 0 without one.
class HeaderReaderHolder {
 public:
  HeaderReaderHolder() = default;
  explicit HeaderReaderHolder(std::unique_ptr<TsHeaderReader> reader) : reader_(std::move(reader)) {}
  HeaderReaderHolder(const HeaderReaderHolder&) = delete;
  HeaderReaderHolder& operator=(const HeaderReaderHolder&) = delete;

  virtual FrameKind Classify(const uint8_t* data, uint32_t length, VideoHeaderInfo* info,
                             uint32_t* gotSequenceHeader);
  virtual ~HeaderReaderHolder() = default;

  void Reset(std::unique_ptr<TsHeaderReader> reader) { reader_ = std::move(reader); }
  bool HoldsReader() const { return reader_ != nullptr; }

 private:
  std::unique_ptr<TsHeaderReader> reader_;
};

// The transport-stream form of the slice-header reader.
int32_t ParseSliceHeaderTs(const uint8_t* data, uint32_t length, uint32_t interlaced);

// Program-stream forms.
struct H264SpsSize {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t interlaced = 0;
};
struct Mpeg4VolSize {
  uint32_t width = 0;
  uint32_t height = 0;
};
// data: the 4-byte start code of an SPS unit (the SPS begins at byte 5).
// 1 accepted, 0 refused; *out is zeroed first.
int32_t ParseH264Sps(H264SpsSize* out, const uint8_t* data, uint32_t length);
// data: the 4-byte start code of a slice unit. 3 I, 1 P, 0 B, -1 other.
int32_t GetH264SliceType(const uint8_t* data, uint32_t length);
// data: the start code 00 00 01 20. 1 accepted, 0 refused; *out is zeroed
// first.
int32_t ParseMpeg4Vol(Mpeg4VolSize* out, const uint8_t* data, uint32_t length);

// The number of bits needed to write value (0 for 0).
uint32_t HeaderBitLength(uint32_t value);

}  // namespace nqmvr
