#include "packet_input.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "shared/byte_order.h"

#ifdef NQMVR_HAVE_PCAP
#include <pcap/pcap.h>
#endif

namespace nqmvr::decode {
namespace {

using tools::Be16;
using tools::Be32;

#ifdef NQMVR_HAVE_PCAP
constexpr uint16_t kEtherIpv4 = 0x0800;
constexpr uint16_t kEtherIpv6 = 0x86DD;
constexpr uint16_t kEtherVlan = 0x8100;
constexpr uint16_t kEtherQinQ = 0x88A8;
constexpr uint8_t kIpUdp = 17;

// A UDP datagram's payload inside one captured record.
struct Datagram {
  const uint8_t* payload = nullptr;
  size_t length = 0;
  uint16_t port = 0;  // destination
};

bool ReadUdp(const uint8_t* p, size_t n, Datagram& out) {
  if (n < 8) return false;
  const size_t length = Be16(p + 4);
  if (length < 8 || length > n) return false;
  out.payload = p + 8;
  out.length = length - 8;
  out.port = Be16(p + 2);
  return true;
}

bool ReadIpv4(const uint8_t* p, size_t n, Datagram& out) {
  if (n < 20 || (p[0] >> 4) != 4) return false;
  const size_t headerBytes = size_t(p[0] & 0x0F) * 4;
  const size_t total = Be16(p + 2);
  if (headerBytes < 20 || total < headerBytes || total > n) return false;
  // Fragments: more to come, or not the first.
  if ((Be16(p + 6) & 0x3FFF) != 0 || p[9] != kIpUdp) return false;
  return ReadUdp(p + headerBytes, total - headerBytes, out);
}

bool ReadIpv6(const uint8_t* p, size_t n, Datagram& out) {
  if (n < 40 || (p[0] >> 4) != 6) return false;
  size_t end = 40 + size_t(Be16(p + 4));
  if (end > n) return false;
  uint8_t next = p[6];
  size_t off = 40;
  // Hop-by-hop, routing and destination options come before the datagram.
  while (next == 0 || next == 43 || next == 60) {
    if (end - off < 8) return false;
    const size_t size = 8 + size_t(p[off + 1]) * 8;
    if (size > end - off) return false;
    next = p[off];
    off += size;
  }
  if (next != kIpUdp) return false;
  return ReadUdp(p + off, end - off, out);
}

bool ReadNetwork(uint32_t etherType, const uint8_t* p, size_t n, Datagram& out) {
  if (etherType == kEtherIpv4) return ReadIpv4(p, n, out);
  if (etherType == kEtherIpv6) return ReadIpv6(p, n, out);
  return false;
}

// The network layer behind a record's link-layer header.
bool ReadRecord(int linkType, const uint8_t* p, size_t n, Datagram& out) {
  switch (linkType) {
    case DLT_EN10MB: {
      if (n < 14) return false;
      size_t off = 12;
      uint16_t type = Be16(p + off);
      while ((type == kEtherVlan || type == kEtherQinQ) && n - off >= 6) {
        off += 4;
        type = Be16(p + off);
      }
      off += 2;
      return ReadNetwork(type, p + off, n - off, out);
    }
    case DLT_RAW:
#ifdef DLT_IPV4
    case DLT_IPV4:
    case DLT_IPV6:
#endif
      if (n < 1) return false;
      return ReadNetwork((p[0] >> 4) == 6 ? kEtherIpv6 : kEtherIpv4, p, n, out);
    case DLT_NULL:
    case DLT_LOOP: {
      // The address family, in the capturing host's byte order (DLT_NULL)
      // or big-endian (DLT_LOOP): 2 is IPv4; IPv6 has several values.
      if (n < 4) return false;
      uint32_t family = linkType == DLT_LOOP ? Be32(p) : (p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24);
      if (family > 0xFFFF) family = Be32(p);
      const uint32_t type = family == 2 ? kEtherIpv4 : (family == 24 || family == 28 || family == 30) ? kEtherIpv6 : 0;
      return ReadNetwork(type, p + 4, n - 4, out);
    }
    case DLT_LINUX_SLL:
      if (n < 16) return false;
      return ReadNetwork(Be16(p + 14), p + 16, n - 16, out);
#ifdef DLT_LINUX_SLL2
    case DLT_LINUX_SLL2:
      if (n < 20) return false;
      return ReadNetwork(Be16(p), p + 20, n - 20, out);
#endif
    default:
      return false;
  }
}
#endif

}  // namespace

bool IsCaptureMagic(const uint8_t* b, size_t n) {
  if (n < 4) return false;
  const uint32_t m = Be32(b);
  return m == 0xA1B2C3D4 || m == 0xD4C3B2A1 ||  // pcap, microsecond stamps
         m == 0xA1B23C4D || m == 0x4D3CB2A1 ||  // pcap, nanosecond stamps
         m == 0x0A0D0D0A;                       // pcapng section header block
}

void SequenceCounter::Add(const uint8_t* packet, size_t n) {
  ++packets_;
  if (n < 12 || (packet[0] >> 6) != 2) return;
  const uint32_t ssrc = Be32(packet + 8);
  const uint16_t seq = Be16(packet + 2);
  auto [it, inserted] = sources_.try_emplace(ssrc);
  Source& s = it->second;
  ++s.received;
  if (inserted) {
    s.first = s.highest = seq;
    return;
  }
  // Ahead of the highest by less than half the number space: newer (with a
  // wrap when the low 16 bits fall back); else late or repeated.
  const uint16_t delta = uint16_t(seq - uint16_t(s.highest));
  if (delta != 0 && delta < 0x8000) s.highest += delta;
}

uint64_t SequenceCounter::lost() const {
  uint64_t lost = 0;
  for (const auto& [ssrc, s] : sources_) {
    const uint64_t expected = s.highest - s.first + 1;
    if (expected > s.received) lost += expected - s.received;
  }
  return lost;
}

bool ReadCapture(const std::string& path, uint16_t port, const PacketSink& sink, PacketTally& tally,
                 std::string& error) {
#ifdef NQMVR_HAVE_PCAP
  char errbuf[PCAP_ERRBUF_SIZE] = {};
  pcap_t* pcap = pcap_open_offline(path.c_str(), errbuf);
  if (!pcap) {
    error = "cannot read the capture '" + path + "': " + errbuf;
    return false;
  }
  struct Closer {
    pcap_t* p;
    ~Closer() { pcap_close(p); }
  } closer{pcap};
  const int linkType = pcap_datalink(pcap);
  for (;;) {
    pcap_pkthdr* record = nullptr;
    const u_char* bytes = nullptr;
    const int r = pcap_next_ex(pcap, &record, &bytes);
    if (r == PCAP_ERROR_BREAK) return true;  // the end of the file
    if (r != 1) {
      error = "cannot read the capture '" + path + "': " + pcap_geterr(pcap);
      return false;
    }
    Datagram d;
    // A record cut short by the capture's snap length is not taken.
    if (record->caplen < record->len || !ReadRecord(linkType, bytes, record->caplen, d) ||
        (port != 0 && d.port != port) || d.length == 0) {
      ++tally.skipped;
      continue;
    }
    tally.sequence.Add(d.payload, d.length);
    if (!sink(d.payload, d.length)) return true;
  }
#else
  (void)port;
  (void)sink;
  (void)tally;
  error = "'" + path + "' is a packet capture, and this nqmvr-decode was built without libpcap";
  return false;
#endif
}

bool ReadLengthPrefixed(std::FILE* in, const std::string& path, const PacketSink& sink,
                        PacketTally& tally, std::string& error) {
  std::vector<uint8_t> packet(65535);
  for (uint64_t index = 0;; ++index) {
    uint8_t prefix[2];
    const size_t got = std::fread(prefix, 1, 2, in);
    if (got == 0 && !std::ferror(in)) return true;
    if (got < 2 && !std::ferror(in)) {
      error = "'" + path + "' ends inside the length of packet " + std::to_string(index);
      return false;
    }
    const size_t n = Be16(prefix);
    if (got == 2 && std::fread(packet.data(), 1, n, in) != n && !std::ferror(in)) {
      error = "'" + path + "' ends inside packet " + std::to_string(index) + " (" + std::to_string(n) +
              " bytes announced)";
      return false;
    }
    if (std::ferror(in)) {
      error = "cannot read '" + path + "': " + std::strerror(errno);
      return false;
    }
    if (n == 0) {
      ++tally.skipped;
      continue;
    }
    tally.sequence.Add(packet.data(), n);
    if (!sink(packet.data(), n)) return true;
  }
}

std::string DescribeTally(const PacketTally& tally) {
  std::string s = std::to_string(tally.sequence.packets()) + " RTP packets, " +
                  std::to_string(tally.sequence.lost()) + " dropped (missing from their sequence)";
  if (tally.skipped) s += ", " + std::to_string(tally.skipped) + " records skipped (no UDP payload taken)";
  return s;
}

}  // namespace nqmvr::decode
