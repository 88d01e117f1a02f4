#include "support/date_time_descriptor.h"

namespace nqmvr::test {

Bytes DateTimeDescriptor(const DescriptorDateTime& t, const char mark[2]) {
  Bytes d{0x40, 10, uint8_t(mark[0]), uint8_t(mark[1]), 0, 0, uint8_t(t.year - 2000)};
  const uint64_t v = uint64_t(t.month & 0xF) << 36 | uint64_t(t.day & 0x1F) << 31 |
                     uint64_t(t.hour & 0x1F) << 26 | uint64_t(t.minute & 0x3F) << 20 |
                     uint64_t(t.second & 0x3F) << 14 | uint64_t(t.millisecond & 0x3FF) << 3;
  for (int shift = 32; shift >= 0; shift -= 8) d.push_back(uint8_t(v >> shift));
  return d;
}

}  // namespace nqmvr::test
