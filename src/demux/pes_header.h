// The start of an MPEG-2 PES packet, as the transport-stream and
// program-stream parsers both read it.
#pragma once
#include <cstdint>

namespace nqmvr {

struct PesStart {
  bool video = false;   // stream id 0xE0..0xEF; else audio 0xC0..0xDF
  bool hasPts = false;  // PTS_DTS_flags not 00
  uint32_t pts = 0;     // bits 32..1 of the PTS (45 kHz units)
  uint32_t headerLength = 0;  // 9 + PES_header_data_length, may pass the length given
};

// Reads the PES header at p, of which `length` bytes may be looked at. False
// when it is not a video or audio PES, or when a flagged PTS does not lie
// inside both those bytes and the header.
bool ReadPesStart(const uint8_t* p, uint32_t length, PesStart* out);

}  // namespace nqmvr
