#include "demux/wall_clock.h"

namespace nqmvr {

uint32_t DaysInMonth(uint32_t month, uint32_t year) {
  static constexpr uint8_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return UINT32_MAX;
  if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0)) return 29;
  return kDays[month - 1];
}

void ReadDateTimeDescriptor(const uint8_t* d, uint32_t size, WallClock& c) {
  if (size > 6) c.year = 2000u + d[6];
  if (size > 7) c.month = d[7] >> 4;
  if (size > 8) {
    c.day = ((d[7] & 0x0Fu) << 1) | (d[8] >> 7);
    c.hour = (d[8] >> 2) & 0x1Fu;
  }
  if (size > 9) c.minute = ((d[8] & 0x03u) << 4) | (d[9] >> 4);
  if (size > 10) c.second = ((d[9] & 0x0Fu) << 2) | (d[10] >> 6);
  if (size > 11) c.millisecond = ((d[10] & 0x1Fu) << 5) | (d[11] >> 3);
}

}  // namespace nqmvr
