// The parser of bare H.264 byte streams (system format 0, video formats 1
// and 0x100): start codes 00 00 00 01, a frame ends with its slice unit (a
// picture of several slices gives several frames); IDR and reference slices
// are handed over, non-reference slices dropped. It never sets the info's
// variant, so decoder B decodes both video formats.
#pragma once
#include <cstdint>

#include "demux/es_stream_parser.h"

namespace nqmvr {

class H264EsParser final : public EsStreamParser {
 public:
  H264EsParser();

  // Reads the SPS unit whose 4-byte start code is at data, within length
  // bytes. 1 accepted, 0 refused. Each output is written as soon as it is
  // read, so a refused SPS can leave the size and field flag it reached;
  // the rate is 25 without timing information.
  static int32_t ReadSps(const uint8_t* data, uint32_t length, uint32_t* width, uint32_t* height,
                         uint32_t* interlaced, uint32_t* rate);

 private:
  bool EndsFrame(const uint8_t* unit) const override;
  void LookAtUnit(const uint8_t* unit, uint32_t length) override;
};

}  // namespace nqmvr
