#include "demux/ts_packet_layer.h"

#include "common/bytes.h"

namespace nqmvr {

bool ReadTsPacket(const uint8_t* p, TsPacket* out) {
  if (p[0] != kTsSyncByte) return false;
  out->pid = uint16_t(load_be16(p + 1) & 0x1FFF);
  out->unitStart = (p[1] & 0x40) != 0;
  out->payload = nullptr;
  out->payloadLength = 0;
  switch ((p[3] >> 4) & 3) {
    case 1:
      out->payload = p + 4;
      out->payloadLength = kTsPacketSize - 4;
      break;
    case 3: {
      const uint32_t a = p[4];
      if (a < 183) {
        out->payload = p + 5 + a;
        out->payloadLength = 183 - a;
      }
      break;
    }
    default:
      break;
  }
  return true;
}

namespace {

// The section that follows pointer_field: the table id at P + 1 and the
// section_length S at P + 2..P + 3; the section's last byte is at P + 3 + S.
// False when the length field or the section passes the payload's end.
bool LocateSection(const uint8_t* payload, uint32_t length, uint32_t* p, uint32_t* s) {
  if (length < 1) return false;
  *p = payload[0];
  if (*p + 4 > length) return false;
  *s = load_be16(payload + *p + 2) & 0x0FFF;
  return *p + 4 + *s <= length;
}

}  // namespace

DecodeResult ReadTsPat(const uint8_t* payload, uint32_t length, uint16_t* programNumber,
                       uint16_t* pmtPid) {
  uint32_t p = 0, s = 0;
  if (!LocateSection(payload, length, &p, &s)) return NQ_ERR_TABLE;
  if (payload[p + 1] != 0) return NQ_ERR_BAD_ARGUMENT;
  const uint32_t n = (s - 9) / 4;  // unsigned: a section below 9 bytes is refused too
  if (n > 2) return NQ_ERR_TABLE;
  for (uint32_t i = 0; i < n; ++i) {
    const uint8_t* e = payload + p + 9 + 4 * i;
    const uint16_t number = load_be16(e);
    if (number == 0) continue;  // the network PID
    *programNumber = number;
    *pmtPid = uint16_t(load_be16(e + 2) & 0x1FFF);
  }
  return NQ_OK;
}

DecodeResult ReadTsPmt(const uint8_t* payload, uint32_t length, uint16_t programNumber,
                       uint16_t* videoPid, uint16_t* audioPid) {
  uint32_t p = 0, s = 0;
  if (!LocateSection(payload, length, &p, &s)) return NQ_ERR_TABLE;
  if (payload[p + 1] != 2) return NQ_ERR_BAD_ARGUMENT;
  if (s < 2 || load_be16(payload + p + 4) != programNumber) return NQ_ERR_BAD_ARGUMENT;
  uint16_t video = *videoPid, audio = *audioPid;
  // Entries lie between program_info_length and the CRC, which starts at
  // P + S; an entry's five bytes end before P + 4 + S.
  for (uint32_t pos = p + 13; pos < p + s;) {
    const uint8_t type = payload[pos];
    const uint16_t pid = uint16_t(load_be16(payload + pos + 1) & 0x1FFF);
    const uint32_t infoLength = load_be16(payload + pos + 3) & 0x0FFF;
    switch (type) {
      case 0x01: case 0x02: case 0x10: case 0x1B:
        video = pid;
        break;
      case 0x03: case 0x04: case 0x90: case 0x91: case 0x92: case 0x93: case 0x99:
        audio = pid;
        break;
      default:
        break;
    }
    pos += 5 + infoLength;
  }
  *videoPid = video;
  *audioPid = audio;
  return NQ_OK;
}

}  // namespace nqmvr
