// The start-code prefixes the parsers and header readers test for: 00 00 01
// (MPEG-2 systems, MPEG-4) and 00 00 00 01 (H.264 as the parsers collect it).
// The caller makes sure that 3 or 4 bytes lie at p.
#pragma once
#include <cstdint>

namespace nqmvr {

inline bool IsStartCode3(const uint8_t* p) { return p[0] == 0 && p[1] == 0 && p[2] == 1; }
inline bool IsStartCode4(const uint8_t* p) { return p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 1; }

}  // namespace nqmvr
