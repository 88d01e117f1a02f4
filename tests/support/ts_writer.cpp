#include "support/ts_writer.h"

#include <algorithm>
#include <cstring>

#include "support/byte_append.h"

namespace nqmvr::test {

namespace {

// Fills in section_length (when 0) and appends the CRC.
void FinishSection(std::vector<uint8_t>& s, uint32_t sectionLength) {
  const uint32_t length = sectionLength ? sectionLength : uint32_t(s.size() - 3 + 4);
  s[1] = uint8_t(0xB0 | ((length >> 8) & 0x0F));
  s[2] = uint8_t(length);
  AppendMpegCrc32(s);
}

}  // namespace

void TsWriter::Section(uint16_t pid, const std::vector<uint8_t>& section, uint8_t pointerField) {
  std::vector<uint8_t> payload(1 + pointerField, 0xFF);
  payload[0] = pointerField;
  payload.insert(payload.end(), section.begin(), section.end());
  Packet(pid, true, payload.data(), std::min<size_t>(payload.size(), 184));
}

void TsWriter::Pat(const std::vector<std::pair<uint16_t, uint16_t>>& programs,
                   uint32_t sectionLength, uint8_t pointerField) {
  std::vector<uint8_t> s = {0x00, 0, 0};
  AppendBe16(s, 1);  // transport_stream_id
  s.push_back(0xC1);  // version 0, current
  s.push_back(0);
  s.push_back(0);
  for (auto [number, pid] : programs) {
    AppendBe16(s, number);
    AppendBe16(s, 0xE000u | pid);
  }
  FinishSection(s, sectionLength);
  Section(0, s, pointerField);
}

void TsWriter::Pmt(uint16_t pmtPid, uint16_t program, const std::vector<TsStreamEntry>& streams,
                   const std::vector<uint8_t>& programInfo, uint32_t sectionLength) {
  std::vector<uint8_t> s = {0x02, 0, 0};
  AppendBe16(s, program);
  s.push_back(0xC1);
  s.push_back(0);
  s.push_back(0);
  const uint16_t pcrPid = streams.empty() ? 0x1FFF : streams.front().pid;
  AppendBe16(s, 0xE000u | pcrPid);
  AppendBe16(s, 0xF000u | uint32_t(programInfo.size()));
  s.insert(s.end(), programInfo.begin(), programInfo.end());
  for (const TsStreamEntry& e : streams) {
    s.push_back(e.streamType);
    AppendBe16(s, 0xE000u | e.pid);
    AppendBe16(s, 0xF000u | uint32_t(e.esInfo.size()));
    s.insert(s.end(), e.esInfo.begin(), e.esInfo.end());
  }
  FinishSection(s, sectionLength);
  Section(pmtPid, s, 0);
}

void TsWriter::Pes(uint16_t pid, uint8_t streamId, const uint8_t* data, size_t n,
                   const TsPesOptions& options) {
  std::vector<uint8_t> pes = {0x00, 0x00, 0x01, streamId};
  const size_t headerData = (options.pts ? 5 : 0) + options.extraHeaderBytes;
  const size_t pesLength = 3 + headerData + n;
  // Video PES packets may leave the length open.
  AppendBe16(pes, pesLength > 0xFFFF ? 0 : uint32_t(pesLength));
  pes.push_back(0x80);
  pes.push_back(options.pts ? 0x80 : 0x00);
  pes.push_back(uint8_t(headerData));
  if (options.pts) AppendPesPts(pes, options.pts90k);
  pes.insert(pes.end(), options.extraHeaderBytes, 0xFF);
  pes.insert(pes.end(), data, data + n);
  const size_t step = std::clamp<size_t>(options.maxPayloadPerPacket, 1, 184);
  // The first packet holds at least the whole PES header, as muxers do.
  const size_t first = std::max(step, 9 + headerData);
  Packet(pid, true, pes.data(), std::min(first, pes.size()));
  for (size_t off = first; off < pes.size(); off += step)
    Packet(pid, false, pes.data() + off, std::min(step, pes.size() - off));
}

void TsWriter::Packet(uint16_t pid, bool unitStart, const uint8_t* payload, size_t n) {
  n = std::min<size_t>(n, 184);
  uint8_t p[188];
  std::memset(p, 0xFF, sizeof p);
  p[0] = 0x47;
  p[1] = uint8_t((unitStart ? 0x40 : 0) | ((pid >> 8) & 0x1F));
  p[2] = uint8_t(pid);
  const uint8_t cc = continuity_[pid]++ & 0x0F;
  size_t at = 4;
  if (n < 184) {
    // Adaptation field of 183 - n bytes after its length byte: flags, then
    // stuffing.
    p[3] = uint8_t(0x30 | cc);
    const size_t a = 183 - n;
    p[4] = uint8_t(a);
    if (a > 0) p[5] = 0x00;
    at = 5 + a;
  } else {
    p[3] = uint8_t(0x10 | cc);
  }
  std::memcpy(p + at, payload, n);
  out_.insert(out_.end(), p, p + 188);
}

void TsWriter::Null() {
  uint8_t p[188];
  std::memset(p, 0xFF, sizeof p);
  p[0] = 0x47;
  p[1] = 0x1F;
  p[2] = 0xFF;
  p[3] = 0x10;
  out_.insert(out_.end(), p, p + 188);
}

void TsWriter::AdaptationOnly(uint16_t pid) {
  uint8_t p[188];
  std::memset(p, 0xFF, sizeof p);
  p[0] = 0x47;
  p[1] = uint8_t((pid >> 8) & 0x1F);
  p[2] = uint8_t(pid);
  p[3] = uint8_t(0x20 | (continuity_[pid] & 0x0F));  // no payload: the counter stays
  p[4] = 183;
  p[5] = 0x00;
  out_.insert(out_.end(), p, p + 188);
}

}  // namespace nqmvr::test
