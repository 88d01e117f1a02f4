#include "demux/mpeg4_es_parser.h"

#include "common/component_maker.h"
#include "demux/parser_factory.h"
#include "demux/video_header_forms.h"

namespace nqmvr {
namespace {

constexpr EsSyntax kMpeg4EsSyntax = {.startCodeLength = 3, .encoderFlags = 0, .fieldFlags = false};
constexpr uint8_t kVolStartCode = 0x20;  // first video object layer only
constexpr uint8_t kVopStartCode = 0xB6;

}  // namespace

Mpeg4EsParser::Mpeg4EsParser() : EsStreamParser(kMpeg4EsSyntax) {}

int32_t Mpeg4EsParser::ReadVol(const uint8_t* data, uint32_t length, uint32_t* width, uint32_t* height,
                               uint32_t* rate) {
  VolFields f;
  bool accepted = ReadVolForm(kVolFormEs, data, length, &f);
  if (f.rateRead && rate) *rate = f.rate;
  if (!accepted) return 0;
  if (width) *width = f.width;
  if (height) *height = f.height;
  return 1;
}

bool Mpeg4EsParser::EndsFrame(const uint8_t* unit) const { return unit[3] == kVopStartCode; }

void Mpeg4EsParser::LookAtUnit(const uint8_t* unit, uint32_t length) {
  if (unit[3] == kVolStartCode) {
    ReadVol(unit, length, &width_, &height_, &frameRate_);
  } else if (unit[3] == kVopStartCode) {
    // vop_coding_type: 0 I, 1 P, 2 B, 3 sprite. A VOP of the bare start
    // code has the next start code's zero byte there.
    frameType_ = length > 4 ? unit[4] >> 6 : 0;
  }
}

DecodeResult MakeMpeg4EsParser(std::unique_ptr<StreamParser>& out) { return MakeComponent<Mpeg4EsParser>(out); }

}  // namespace nqmvr
