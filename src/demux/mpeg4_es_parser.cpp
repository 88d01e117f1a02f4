#include "demux/mpeg4_es_parser.h"

#include "api/components.h"
#include "demux/video_header_forms.h"

namespace nqmvr {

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

// Not built yet: the handle reports this format as unsupported.
DecodeResult MakeMpeg4EsParser(std::unique_ptr<StreamParser>& out) {
  out.reset();
  return NQ_ERR_UNSUPPORTED;
}

}  // namespace nqmvr
