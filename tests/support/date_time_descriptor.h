// The date-time descriptor (tag 0x40, 10 bytes of body) that program-stream
// maps and RTP information packets carry: the company mark, two zero bytes,
// the year - 2000, then month 4, day 5, hour 5, minute 6 and second 6 bits,
// one unread bit, millisecond 10 bits and three unused bits.
#pragma once
#include <cstdint>
#include <vector>

namespace nqmvr::test {

using Bytes = std::vector<uint8_t>;

struct DescriptorDateTime {
  uint32_t year = 2009, month = 3, day = 29, hour = 8, minute = 55, second = 15, millisecond = 300;
};

Bytes DateTimeDescriptor(const DescriptorDateTime& t, const char mark[2] = "NQ");

}  // namespace nqmvr::test
