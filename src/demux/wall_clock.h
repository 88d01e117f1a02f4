// The date and time that the program-stream, RTP and packet-group parsers
// keep for the frames they hand over, and what they share to read and
// advance it.
#pragma once
#include <cstdint>

namespace nqmvr {

struct WallClock {
  uint32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
};

// The days of month 1 to 12 of the Gregorian year; UINT32_MAX for any other
// month, which so never ends.
uint32_t DaysInMonth(uint32_t month, uint32_t year);

// Reads the date and time of the date-time descriptor (tag 0x40) at d, of
// `size` bytes with its tag and length bytes: year - 2000 in byte 6, then
// month, day, hour, minute, second and millisecond packed into bytes 7 to
// 11. A field that lies past the descriptor's end is not read and keeps its
// value.
void ReadDateTimeDescriptor(const uint8_t* d, uint32_t size, WallClock& clock);

// The seven date-time words of a VideoFrameInfo or AudioFrameInfo.
template <typename Info>
void CopyWallClock(const WallClock& c, Info& info) {
  info.year = c.year;
  info.month = c.month;
  info.day = c.day;
  info.hour = c.hour;
  info.minute = c.minute;
  info.second = c.second;
  info.millisecond = c.millisecond;
}

}  // namespace nqmvr
