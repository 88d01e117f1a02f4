// The packet layer of the MPEG-2 transport stream: 188-byte packets and
// the program association and program map tables of one program (the PES
// headers they carry are read by demux/pes_header.h). Every reader checks
// its lengths against the payload it was given.
#pragma once
#include <cstdint>

#include "common/result.h"
#include "demux/pes_header.h"

namespace nqmvr {

inline constexpr uint32_t kTsPacketSize = 188;
inline constexpr uint8_t kTsSyncByte = 0x47;
inline constexpr uint16_t kTsPatPid = 0;
inline constexpr uint16_t kTsNullPid = 0x1FFF;

struct TsPacket {
  uint16_t pid = 0;
  bool unitStart = false;
  const uint8_t* payload = nullptr;  // null when the packet carries none
  uint32_t payloadLength = 0;
};

// Reads the header of the 188 bytes at p. False when the sync byte is
// missing. The continuity counter, scrambling and error flags are not read.
bool ReadTsPacket(const uint8_t* p, TsPacket* out);

// Reads a PAT section that lies in one payload: the last entry with a
// non-zero program number sets *programNumber and *pmtPid. NQ_ERR_BAD_ARGUMENT
// for another table id, NQ_ERR_TABLE for more than two programs or a section
// that passes the payload's end; the outputs are then untouched.
DecodeResult ReadTsPat(const uint8_t* payload, uint32_t length, uint16_t* programNumber,
                       uint16_t* pmtPid);

// Reads the PMT of programNumber: the last video entry (stream types 1, 2,
// 0x10, 0x1B) sets *videoPid, the last audio entry (3, 4, 0x90 to 0x93,
// 0x99) *audioPid. The entry loop starts right behind program_info_length
// and reads any program descriptors as entries. NQ_ERR_BAD_ARGUMENT for
// another table id or program, NQ_ERR_TABLE for a section that passes the
// payload's end; the outputs are then untouched.
DecodeResult ReadTsPmt(const uint8_t* payload, uint32_t length, uint16_t programNumber,
                       uint16_t* videoPid, uint16_t* audioPid);

}  // namespace nqmvr
