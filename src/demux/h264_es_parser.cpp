/*
 * Tells the units of an H.264 byte stream apart by the type in their header byte. LookAtUnit turns
 * a slice unit into a frame type and passes an SPS unit to ReadSps, which fills the parser's size,
 * field flag and rate. EndsFrame answers true for the two slice types.
 */
#include "demux/h264_es_parser.h"

#include "common/component_maker.h"
#include "demux/parser_factory.h"
#include "demux/video_header_forms.h"

namespace nqmvr {
namespace {

constexpr EsSyntax kH264EsSyntax = {
    .startCodeLength = 4, .encoderFlags = ENCODER_FLAGS_BUILT_H264, .fieldFlags = true};
constexpr uint32_t kNalSlice = 1;
constexpr uint32_t kNalIdrSlice = 5;
constexpr uint32_t kNalSps = 7;

// The header byte follows the 4-byte start code, so five bytes must be readable; 0x67 & 0x1F gives
// 7, an SPS.
uint32_t NalType(const uint8_t* unit) { return unit[4] & 0x1F; }

}  // namespace

H264EsParser::H264EsParser() : EsStreamParser(kH264EsSyntax) {}

int32_t H264EsParser::ReadSps(const uint8_t* data, uint32_t length, uint32_t* width, uint32_t* height,
                              uint32_t* interlaced, uint32_t* rate) {
  SpsFields f;
  bool accepted = ReadSpsForm(kSpsFormEs, data, length, &f);
  if (f.sizeRead) {
    if (width) *width = f.width;
    if (height) *height = f.height;
  }
  if (f.interlacedRead && interlaced) *interlaced = f.interlaced;
  if (f.rateRead && rate) *rate = f.rate;
  return accepted ? 1 : 0;
}

bool H264EsParser::EndsFrame(const uint8_t* unit) const {
  const uint32_t type = NalType(unit);
  return type == kNalSlice || type == kNalIdrSlice;
}

void H264EsParser::LookAtUnit(const uint8_t* unit, uint32_t length) {
  // A unit of the bare start code has the next start code's zero byte as
  // its header: type 0, nothing to read.
  if (length <= 4) return;
  switch (NalType(unit)) {
    // Header 0x41 is type 1 with bit 0x40 set, so it gives P; 0x01 gives B.
    case kNalSlice:
      // A non-reference slice counts as B.
      frameType_ = (unit[4] & 0x60) ? kTypeP : kTypeB;
      break;
    case kNalIdrSlice:
      frameType_ = kTypeI;
      break;
    case kNalSps:
      // The result is ignored: members the SPS did not yield keep their earlier values.
      ReadSps(unit, length, &width_, &height_, &interlaced_, &frameRate_);
      break;
    default:
      break;
  }
}

DecodeResult MakeH264EsParser(std::unique_ptr<StreamParser>& out) { return MakeComponent<H264EsParser>(out); }

}  // namespace nqmvr
