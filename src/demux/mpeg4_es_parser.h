// The parser of bare MPEG-4 visual streams (system format 0, video format
// 3): start codes 00 00 01, a frame ends with its VOP unit; I- and P-VOPs
// are handed over, B and sprite VOPs dropped.
#pragma once
#include <cstdint>

#include "demux/es_stream_parser.h"

namespace nqmvr {

class Mpeg4EsParser final : public EsStreamParser {
 public:
  Mpeg4EsParser();

  // Reads the VOL whose start code 00 00 01 20 is at data, within length
  // bytes. 1 accepted (*width, *height, *rate written), 0 refused; the rate
  // (25 without a fixed VOP rate) is written once the timing fields are
  // read, also when the shape or size is then refused.
  static int32_t ReadVol(const uint8_t* data, uint32_t length, uint32_t* width, uint32_t* height,
                         uint32_t* rate);

 private:
  bool EndsFrame(const uint8_t* unit) const override;
  void LookAtUnit(const uint8_t* unit, uint32_t length) override;
};

}  // namespace nqmvr
