// Packet inputs of nqmvr-decode for RTP sessions (system format 4): capture
// files (pcap, pcapng) read through libpcap, whose UDP payloads are taken in
// capture order, and files of RFC 4571 length-prefixed packets (a 16-bit
// big-endian length, then the packet). Each packet goes to the library in
// one InputData call.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <string>

namespace nqmvr::decode {

// True when the bytes begin like a pcap or pcapng file.
bool IsCaptureMagic(const uint8_t* bytes, size_t n);

// Counts what a session lost from the RTP sequence numbers of each SSRC
// (RFC 3550: packets expected from the first to the highest sequence number
// seen, less the packets received, never below 0).
class SequenceCounter {
 public:
  void Add(const uint8_t* packet, size_t n);
  uint64_t packets() const { return packets_; }
  uint64_t lost() const;

 private:
  struct Source {
    uint64_t first = 0;    // extended sequence number of the first packet
    uint64_t highest = 0;  // highest extended sequence number
    uint64_t received = 0;
  };
  std::map<uint32_t, Source> sources_;
  uint64_t packets_ = 0;
};

struct PacketTally {
  SequenceCounter sequence;
  uint64_t skipped = 0;  // capture records that carry no UDP datagram taken
};

// Takes one packet; false stops the reading.
using PacketSink = std::function<bool(const uint8_t* packet, size_t n)>;

// Reads the capture file at `path`, giving `sink` the payload of every UDP
// datagram (to `port` when it is not 0). False with a reason in `error` when
// the file cannot be read (or libpcap is missing from the build).
bool ReadCapture(const std::string& path, uint16_t port, const PacketSink& sink, PacketTally& tally,
                 std::string& error);

// Reads length-prefixed packets from `in` until its end. A length that runs
// past the end of the file is an error.
bool ReadLengthPrefixed(std::FILE* in, const std::string& path, const PacketSink& sink,
                        PacketTally& tally, std::string& error);

// The summary line of a packet input.
std::string DescribeTally(const PacketTally& tally);

}  // namespace nqmvr::decode
