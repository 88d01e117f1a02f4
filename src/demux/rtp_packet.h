// The fixed RTP header (RFC 3550) of one packet, with every length it
// carries (padding count, CSRC count, header-extension length) checked
// against the packet before anything behind it is located.
#pragma once
#include <cstdint>

#include "common/bytes.h"

namespace nqmvr {

inline constexpr uint32_t kRtpFixedHeaderBytes = 12;

struct RtpPacket {
  uint32_t payloadType = 0;
  uint32_t marker = 0;
  uint32_t sequence = 0;
  uint32_t timeStamp = 0;
  uint32_t extension = 0;  // the extension bit
  // The packet's length without its padding.
  uint32_t length = 0;
  // The header extension's 4-byte header, behind the CSRC list; 0 when the
  // extension bit is clear or fewer than 4 bytes follow the CSRC list.
  uint32_t extensionOffset = 0;
  // Payload bounds; payloadValid is false when the extension's length runs
  // past the packet.
  bool payloadValid = false;
  uint32_t payloadOffset = 0;
  uint32_t payloadLength = 0;
};

// False (the packet is dropped) when the packet is shorter than the fixed
// header, or its padding count or CSRC list reaches into or past the fixed
// header's end.
inline bool ReadRtpPacket(const uint8_t* p, uint32_t length, RtpPacket* out) {
  if (!p || length < kRtpFixedHeaderBytes) return false;
  uint32_t end = length;
  if (p[0] & 0x20) {
    const uint32_t padding = p[length - 1];
    if (padding > end - kRtpFixedHeaderBytes) return false;
    end -= padding;
  }
  const uint32_t csrcEnd = kRtpFixedHeaderBytes + 4u * (p[0] & 0x0F);
  if (csrcEnd > end) return false;

  RtpPacket r;
  r.payloadType = p[1] & 0x7F;
  r.marker = p[1] >> 7;
  r.sequence = load_be16(p + 2);
  r.timeStamp = load_be32(p + 4);
  r.extension = (p[0] >> 4) & 1;
  r.length = end;
  uint32_t payload = csrcEnd;
  r.payloadValid = true;
  if (r.extension) {
    if (end - csrcEnd >= 4) {
      r.extensionOffset = csrcEnd;
      const uint32_t extensionBytes = 4 + 4u * load_be16(p + csrcEnd + 2);
      if (extensionBytes <= end - csrcEnd)
        payload = csrcEnd + extensionBytes;
      else
        r.payloadValid = false;
    } else {
      r.payloadValid = false;
    }
  }
  if (r.payloadValid) {
    r.payloadOffset = payload;
    r.payloadLength = end - payload;
  }
  *out = r;
  return true;
}

}  // namespace nqmvr
