#include "demux/h264_es_parser.h"

#include "api/components.h"
#include "demux/video_header_forms.h"

namespace nqmvr {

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

// Not built yet: the handle reports this format as unsupported.
DecodeResult MakeH264EsParser(std::unique_ptr<StreamParser>& out) {
  out.reset();
  return NQ_ERR_UNSUPPORTED;
}

}  // namespace nqmvr
