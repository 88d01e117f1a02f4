/*
 * Makes RTP test input at several levels. MakeRtpPacket writes a packet from a header description,
 * RtpSender numbers packets in sequence, and StapA and FuA shape H.264 NAL units into payloads.
 * The finished packets can then be stored as a pcap or pcapng capture, where Frame adds the
 * network headers, or as a plain length-prefixed file. ReceiveFromCommand goes the other way and
 * collects real datagrams from a sender it starts.
 */
#include "support/rtp_writer.h"

#include <cstring>

#ifndef _WIN32
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "support/byte_append.h"

namespace nqmvr::test {
namespace {


// IPv4 and UDP headers from 127.0.0.1:5004 to 127.0.0.1:port, behind the
// link-layer header of the capture's link type.
Bytes Frame(const Datagram& d, uint32_t linkType) {
  Bytes f;
  switch (linkType) {
    case kLinkEthernet:
      f.assign(12, 0);  // both MAC addresses zero, as on the loopback interface
      AppendBe16(f, 0x0800);
      break;
    case kLinkNull:
      AppendLe32(f, 2);  // AF_INET in the capturing host's order
      break;
    case kLinkLinuxCooked:
      AppendBe16(f, 0);  // sent to us
      AppendBe16(f, 772);  // ARPHRD_LOOPBACK
      AppendBe16(f, 0);
      f.insert(f.end(), 8, 0);
      AppendBe16(f, 0x0800);
      break;
    default:  // raw IP
      break;
  }
  const uint32_t total = 20 + 8 + uint32_t(d.bytes.size());
  // The link-layer header varies in length, so the checksum below needs to know where the IP
  // header begins.
  const size_t ip = f.size();
  f.insert(f.end(), {0x45, 0});
  AppendBe16(f, total);
  AppendBe32(f, 0x00004000);  // identification 0, don't fragment
  // TTL 64, protocol 17 (UDP), and a checksum that must be zero while the sum is taken.
  f.insert(f.end(), {64, 17, 0, 0});
  AppendBe32(f, 0x7F000001);
  AppendBe32(f, 0x7F000001);
  // One's complement sum of the ten header words, with carries folded back in. For a payload of
  // 100 bytes the words add up to 0x1C393, which folds to 0xC394, so the checksum is 0x3C6B.
  uint32_t sum = 0;
  for (size_t i = ip; i < ip + 20; i += 2) sum += uint32_t(f[i] << 8 | f[i + 1]);
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  f[ip + 10] = uint8_t(~sum >> 8);
  f[ip + 11] = uint8_t(~sum);
  AppendBe16(f, 5004);
  AppendBe16(f, d.port);
  AppendBe16(f, 8 + uint32_t(d.bytes.size()));
  AppendBe16(f, 0);  // no checksum
  f.insert(f.end(), d.bytes.begin(), d.bytes.end());
  return f;
}

}  // namespace

Bytes MakeRtpPacket(const RtpHeader& h, const Bytes& payload) {
  Bytes b;
  // Version 2 in the top bits. The CSRC count has four bits while the whole list is written, so
  // the list should hold at most 15 entries.
  b.push_back(uint8_t(0x80 | (h.padding ? 0x20 : 0) | (h.extension ? 0x10 : 0) | (h.csrc.size() & 0x0F)));
  b.push_back(uint8_t((h.marker ? 0x80 : 0) | (h.payloadType & 0x7F)));
  AppendBe16(b, h.sequence);
  AppendBe32(b, h.timeStamp);
  AppendBe32(b, h.ssrc);
  for (uint32_t c : h.csrc) AppendBe32(b, c);
  if (h.extension) {
    Bytes data = h.extensionData;
    while (data.size() % 4) data.push_back(0);
    AppendBe16(b, h.extensionProfile);
    // A value of 0 or more replaces the real word count without changing the data, which allows
    // headers whose length does not match.
    AppendBe16(b, h.extensionWords >= 0 ? uint32_t(h.extensionWords) : uint32_t(data.size() / 4));
    b.insert(b.end(), data.begin(), data.end());
  }
  b.insert(b.end(), payload.begin(), payload.end());
  if (h.padding) {
    // The last padding byte holds the count, itself included: padding 4 gives 00 00 00 04.
    b.insert(b.end(), h.padding - 1u, 0);
    b.push_back(h.padding);
  }
  return b;
}

Bytes RtpSender::Packet(const Bytes& payload, uint32_t timeStamp, bool marker) {
  RtpHeader h;
  h.timeStamp = timeStamp;
  h.marker = marker;
  return Packet(h, payload);
}

Bytes RtpSender::Packet(RtpHeader h, const Bytes& payload) {
  // Payload type and sequence number always come from the sender and overwrite those in the header
  // passed in; its other fields are kept.
  h.payloadType = pt_;
  h.sequence = seq_++;
  return MakeRtpPacket(h, payload);
}

Bytes StapA(const std::vector<Bytes>& units, uint8_t nri) {
  // nri has to be in place already, in bits 6..5: 0x60 gives 0x78.
  Bytes b{uint8_t(nri | 24)};
  for (const Bytes& u : units) {
    AppendBe16(b, uint32_t(u.size()));
    b.insert(b.end(), u.begin(), u.end());
  }
  return b;
}

// The NAL header byte is not sent as payload; its bits are split between the indicator and the
// fragment header. For 0x65 the indicator is 0x7C and the headers are 0x85, 0x05 and 0x45 for
// first, middle and last. A unit that fits in one fragment gets both end bits, 0xC5. The unit must
// not be empty and the fragment size must not be 0, or the loop would not advance.
std::vector<Bytes> FuA(const Bytes& nal, size_t fragment) {
  std::vector<Bytes> out;
  const uint8_t indicator = uint8_t((nal[0] & 0xE0) | 28);
  for (size_t pos = 1; pos < nal.size(); pos += fragment) {
    const size_t n = std::min(fragment, nal.size() - pos);
    uint8_t header = nal[0] & 0x1F;
    if (pos == 1) header |= 0x80;
    if (pos + n == nal.size()) header |= 0x40;
    Bytes f{indicator, header};
    f.insert(f.end(), nal.begin() + long(pos), nal.begin() + long(pos + n));
    out.push_back(f);
  }
  return out;
}

std::vector<Bytes> SplitAnnexB(const Bytes& s) {
  std::vector<Bytes> units;
  size_t i = 0, start = std::string::npos;
  while (i + 3 <= s.size()) {
    if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1) {
      if (start != std::string::npos) {
        // Zeros before a start code are dropped, which also takes care of the extra zero in a
        // four-byte start code. 00 00 00 01 67 42 00 00 01 68 gives the units 67 42 and 68.
        size_t end = i;
        while (end > start && s[end - 1] == 0) --end;
        units.emplace_back(s.begin() + long(start), s.begin() + long(end));
      }
      i += 3;
      start = i;
    } else {
      ++i;
    }
  }
  // The last unit runs to the end of the input and keeps its trailing zeros.
  if (start != std::string::npos && start < s.size()) units.emplace_back(s.begin() + long(start), s.end());
  return units;
}

RtpHeader InformationHeader(const Bytes& descriptors, uint16_t profile) {
  RtpHeader h;
  // Holds only when the header goes straight to MakeRtpPacket, since RtpSender::Packet puts in its
  // own type.
  h.payloadType = 112;
  h.extension = true;
  h.extensionProfile = profile;
  h.extensionData = descriptors;
  return h;
}

Bytes PcapFile(const std::vector<Datagram>& datagrams, uint32_t linkType) {
  Bytes b;
  // This magic number, written little-endian, marks a little-endian file with microsecond time
  // stamps.
  AppendLe32(b, 0xA1B2C3D4);
  AppendLe16(b, 2);
  AppendLe16(b, 4);
  AppendLe32(b, 0);
  AppendLe32(b, 0);
  AppendLe32(b, 262144);
  AppendLe32(b, linkType);
  uint32_t usec = 0;
  for (const Datagram& d : datagrams) {
    const Bytes f = Frame(d, linkType);
    AppendLe32(b, 1700000000);
    AppendLe32(b, usec += 100);
    // Captured and original length are equal, as frames are stored whole.
    AppendLe32(b, uint32_t(f.size()));
    AppendLe32(b, uint32_t(f.size()));
    b.insert(b.end(), f.begin(), f.end());
  }
  return b;
}

Bytes PcapngFile(const std::vector<Datagram>& datagrams) {
  Bytes b;
  // Section header block.
  AppendLe32(b, 0x0A0D0D0A);
  // The block length counts the whole block and is repeated at its end, so both copies must change
  // together if a field is added.
  AppendLe32(b, 28);
  AppendLe32(b, 0x1A2B3C4D);
  AppendLe16(b, 1);
  AppendLe16(b, 0);
  // All ones in both halves means that the section length is not given.
  AppendLe32(b, 0xFFFFFFFF);
  AppendLe32(b, 0xFFFFFFFF);
  AppendLe32(b, 28);
  // Interface description block: Ethernet.
  AppendLe32(b, 1);
  AppendLe32(b, 20);
  AppendLe16(b, 1);
  AppendLe16(b, 0);
  AppendLe32(b, 262144);
  AppendLe32(b, 20);
  uint64_t stamp = 1700000000ull * 1000000;
  for (const Datagram& d : datagrams) {
    Bytes f = Frame(d, kLinkEthernet);
    // Taken before the padding, so that a reader can tell the frame from the fill bytes.
    const uint32_t captured = uint32_t(f.size());
    while (f.size() % 4) f.push_back(0);
    // 32 is the fixed part, both length fields included. A frame of 142 bytes is padded to 144 and
    // makes a block of 176.
    const uint32_t total = 32 + uint32_t(f.size());
    AppendLe32(b, 6);  // enhanced packet block
    AppendLe32(b, total);
    AppendLe32(b, 0);
    stamp += 100;
    AppendLe32(b, uint32_t(stamp >> 32));
    AppendLe32(b, uint32_t(stamp));
    AppendLe32(b, captured);
    AppendLe32(b, captured);
    b.insert(b.end(), f.begin(), f.end());
    AppendLe32(b, total);
  }
  return b;
}

Bytes LengthPrefixed(const std::vector<Bytes>& packets) {
  Bytes b;
  for (const Bytes& p : packets) {
    AppendBe16(b, uint32_t(p.size()));
    b.insert(b.end(), p.begin(), p.end());
  }
  return b;
}

#ifndef _WIN32
bool ReceiveFromCommand(int count, const std::function<std::string(const std::vector<uint16_t>&)>& makeCommand,
                        std::vector<Datagram>* out, std::string* error) {
  std::vector<int> fds;
  std::vector<uint16_t> ports;
  // Closes the sockets on every way out of the function, including the early error returns.
  struct Closer {
    std::vector<int>& fds;
    ~Closer() {
      for (int fd : fds) close(fd);
    }
  } closer{fds};
  for (int i = 0; i < count; ++i) {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) {
      *error = "socket() failed";
      return false;
    }
    fds.push_back(fd);
    int size = 4 << 20;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    // The port stays 0, so the system picks a free one, and getsockname reads it back.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
      *error = "cannot bind a UDP socket on 127.0.0.1";
      return false;
    }
    ports.push_back(ntohs(a.sin_port));
  }
  // The sockets are bound by now, so datagrams that arrive before the first recv wait in their
  // buffers.
  const std::string command = makeCommand(ports);
  const pid_t pid = fork();
  if (pid < 0) {
    *error = "fork() failed";
    return false;
  }
  if (pid == 0) {
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    // Reached only if execl fails. _exit ends the child without running the parent's exit
    // handlers, and 127 makes the status check below fail.
    _exit(127);
  }
  std::vector<pollfd> polls;
  for (int fd : fds) polls.push_back({fd, POLLIN, 0});
  std::vector<uint8_t> buffer(65536);
  int status = 0;
  bool exited = false;
  for (;;) {
    // While the command runs, a short wait lets its exit be noticed. After that, 300 ms of silence
    // on all ports ends the loop, so late datagrams are still collected. There is no overall time
    // limit: the command has to end by itself.
    const int ready = poll(polls.data(), polls.size(), exited ? 300 : 50);
    if (ready > 0) {
      for (size_t i = 0; i < polls.size(); ++i) {
        if (!(polls[i].revents & POLLIN)) continue;
        const ssize_t n = recv(fds[i], buffer.data(), buffer.size(), 0);
        // Each round takes at most one datagram per socket, so the order is kept within a port but
        // not between ports. Empty datagrams are skipped.
        if (n > 0) out->push_back({ports[i], Bytes(buffer.begin(), buffer.begin() + n)});
      }
      continue;
    }
    if (exited) break;
    if (waitpid(pid, &status, WNOHANG) == pid) exited = true;
  }
  // A sender that was killed or returned nonzero is a failure, though what it sent stays in out.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    *error = "the sender failed: " + command;
    return false;
  }
  return true;
}
#else
bool ReceiveFromCommand(int, const std::function<std::string(const std::vector<uint16_t>&)>&,
                        std::vector<Datagram>*, std::string* error) {
  *error = "not built for Windows";
  return false;
}
#endif

}  // namespace nqmvr::test
