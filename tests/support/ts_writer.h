// Writes MPEG-2 transport streams for the tests: PAT and PMT sections of
// one program, PES packets cut into 188-byte packets (with stuffing in the
// adaptation field where the payload runs short), null packets and raw
// packets, so that a test can build what muxers don't make: audio stream
// types 0x90/0x91, PES split over many small packets, repeated or changing
// tables, broken continuity.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace nqmvr::test {

struct TsStreamEntry {
  uint8_t streamType = 0;
  uint16_t pid = 0;
  std::vector<uint8_t> esInfo;  // descriptors of the entry
};

struct TsPesOptions {
  bool pts = true;
  uint64_t pts90k = 0;  // 33-bit presentation time, 90 kHz
  // Payload bytes per packet at most (1..184; the first packet takes the
  // whole PES header in any case); smaller values pad the packets with
  // adaptation-field stuffing.
  uint32_t maxPayloadPerPacket = 184;
  uint32_t extraHeaderBytes = 0;  // stuffing bytes in the PES header
};

class TsWriter {
 public:
  std::vector<uint8_t>& bytes() { return out_; }

  // One PAT section: the programs as (number, PMT PID); number 0 names the
  // network PID. sectionLength 0 writes the true length.
  void Pat(const std::vector<std::pair<uint16_t, uint16_t>>& programs, uint32_t sectionLength = 0,
           uint8_t pointerField = 0);
  void Pat(uint16_t program, uint16_t pmtPid) { Pat({{program, pmtPid}}); }
  // One PMT section; programInfo are program descriptors.
  void Pmt(uint16_t pmtPid, uint16_t program, const std::vector<TsStreamEntry>& streams,
           const std::vector<uint8_t>& programInfo = {}, uint32_t sectionLength = 0);
  // One PES packet of stream id `streamId` carrying data.
  void Pes(uint16_t pid, uint8_t streamId, const uint8_t* data, size_t n,
           const TsPesOptions& options = {});
  void Pes(uint16_t pid, uint8_t streamId, const std::vector<uint8_t>& data,
           const TsPesOptions& options = {}) {
    Pes(pid, streamId, data.data(), data.size(), options);
  }
  // One packet: payload of up to 184 bytes, padded by stuffing in an
  // adaptation field. The continuity counter of the PID steps by one.
  void Packet(uint16_t pid, bool unitStart, const uint8_t* payload, size_t n);
  // A packet of the null PID.
  void Null();
  // A packet with an adaptation field and no payload.
  void AdaptationOnly(uint16_t pid);
  // Skips the next continuity count of a PID (a lost packet).
  void SkipContinuity(uint16_t pid) { ++continuity_[pid]; }

 private:
  void Section(uint16_t pid, const std::vector<uint8_t>& section, uint8_t pointerField);

  std::vector<uint8_t> out_;
  std::map<uint16_t, uint8_t> continuity_;
};

}  // namespace nqmvr::test
