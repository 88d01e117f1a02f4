// Writes RTP packets (RFC 3550) for the RTP parser's tests: any header
// (padding, CSRC list, header extension, marker), the H.264 forms of RFC
// 6184 (single NAL unit, STAP-A, FU-A), the maker's information packet
// (payload type 112, the date-time descriptor in its header extension), and
// the files nqmvr-decode reads them from (pcap, pcapng, RFC 4571
// length-prefixed packets). Also a loopback receiver that collects what a
// sender (ffmpeg's RTP muxer) sends to 127.0.0.1.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/date_time_descriptor.h"

namespace nqmvr::test {

using Bytes = std::vector<uint8_t>;

struct RtpHeader {
  uint32_t payloadType = 96;
  bool marker = false;
  uint16_t sequence = 0;
  uint32_t timeStamp = 0;
  uint32_t ssrc = 0x1234ABCD;
  std::vector<uint32_t> csrc;
  bool extension = false;
  uint16_t extensionProfile = 0;
  Bytes extensionData;  // padded to whole 32-bit words when written
  // Extension length word as written; -1: the length of extensionData.
  int32_t extensionWords = -1;
  uint8_t padding = 0;  // bytes of padding (the last one is the count); 0: none
};

Bytes MakeRtpPacket(const RtpHeader& h, const Bytes& payload);

// A sender: numbers its packets from `sequence` on, wrapping at 65535.
class RtpSender {
 public:
  explicit RtpSender(uint32_t payloadType, uint16_t firstSequence = 0) : pt_(payloadType), seq_(firstSequence) {}
  Bytes Packet(const Bytes& payload, uint32_t timeStamp, bool marker = false);
  Bytes Packet(RtpHeader h, const Bytes& payload);  // takes the sender's type and number
  uint16_t nextSequence() const { return seq_; }

 private:
  uint32_t pt_;
  uint16_t seq_;
};

// H.264 payloads: NAL units without start codes.
Bytes StapA(const std::vector<Bytes>& units, uint8_t nri = 0x60);
// FU-A fragments of one NAL unit, at most `fragment` bytes of its body each.
std::vector<Bytes> FuA(const Bytes& nal, size_t fragment);

// The NAL units of an Annex B stream (4- or 3-byte start codes), without
// their start codes.
std::vector<Bytes> SplitAnnexB(const Bytes& stream);

// The information packet: the descriptors in the header extension (its
// length counting them in whole words), profile word `profile`.
RtpHeader InformationHeader(const Bytes& descriptors, uint16_t profile = 1);

struct Datagram {
  uint16_t port = 0;  // destination
  Bytes bytes;
};

// Capture files of UDP datagrams sent from 127.0.0.1 to 127.0.0.1, over
// Ethernet (as a capture on the loopback interface gives) or another link
// type (pcap only).
inline constexpr uint32_t kLinkNull = 0;
inline constexpr uint32_t kLinkEthernet = 1;
inline constexpr uint32_t kLinkRaw = 101;
inline constexpr uint32_t kLinkLinuxCooked = 113;  // "tcpdump -i any"
Bytes PcapFile(const std::vector<Datagram>& datagrams, uint32_t linkType = kLinkEthernet);
Bytes PcapngFile(const std::vector<Datagram>& datagrams);
// RFC 4571: each packet behind its 16-bit big-endian length.
Bytes LengthPrefixed(const std::vector<Bytes>& packets);

// Binds `count` UDP sockets on 127.0.0.1, runs the shell command that
// `makeCommand` builds from their ports, and collects every datagram until
// the command has ended and the sockets are quiet. False with a reason in
// *error when the command fails (or on Windows, where it is not built).
bool ReceiveFromCommand(int count, const std::function<std::string(const std::vector<uint16_t>&)>& makeCommand,
                        std::vector<Datagram>* out, std::string* error);

}  // namespace nqmvr::test
