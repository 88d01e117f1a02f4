// Annex B NAL units for the H.264 test tools: a stream cut into unescaped
// NAL units, and a payload written back behind a start code with emulation
// prevention.
#pragma once
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace nqmvr::test {

struct RbspNal {
  uint8_t header;             // forbidden bit, nal_ref_idc, nal_unit_type
  std::vector<uint8_t> rbsp;  // the payload after the header byte, unescaped
  int type() const { return header & 0x1F; }
  int refIdc() const { return (header >> 5) & 3; }
};

// The NAL units of an Annex B stream (three- or four-byte start codes) as
// (offset, length) without their start codes and without the zero bytes in
// front of the next start code; a unit may be empty.
inline std::vector<std::pair<size_t, size_t>> AnnexBUnits(const uint8_t* d, size_t n) {
  std::vector<size_t> starts;  // first byte after each start code
  for (size_t i = 0; i + 3 <= n; ++i)
    if (d[i] == 0 && d[i + 1] == 0 && d[i + 2] == 1) {
      starts.push_back(i + 3);
      i += 2;
    }
  std::vector<std::pair<size_t, size_t>> units;
  for (size_t k = 0; k < starts.size(); ++k) {
    size_t end = k + 1 < starts.size() ? starts[k + 1] - 3 : n;
    while (end > starts[k] && d[end - 1] == 0) --end;  // zero bytes before the next start code
    units.emplace_back(starts[k], end - starts[k]);
  }
  return units;
}

// The non-empty units, unescaped.
inline std::vector<RbspNal> SplitAnnexB(const uint8_t* d, size_t n) {
  std::vector<RbspNal> nals;
  for (const auto& [start, length] : AnnexBUnits(d, n)) {
    if (length == 0) continue;
    const size_t end = start + length;
    RbspNal nal{d[start], {}};
    int zeros = 0;
    for (size_t i = start + 1; i < end; ++i) {
      if (zeros >= 2 && d[i] == 3) {
        zeros = 0;
        continue;
      }
      zeros = d[i] == 0 ? zeros + 1 : 0;
      nal.rbsp.push_back(d[i]);
    }
    nals.push_back(std::move(nal));
  }
  return nals;
}

// Start code, header byte and the escaped payload.
inline void AppendNal(std::vector<uint8_t>& out, uint8_t header, const std::vector<uint8_t>& rbsp) {
  static constexpr uint8_t kStart[4] = {0, 0, 0, 1};
  out.insert(out.end(), kStart, kStart + 4);
  out.push_back(header);
  int zeros = 0;
  for (uint8_t b : rbsp) {
    if (zeros >= 2 && b <= 3) {
      out.push_back(3);
      zeros = 0;
    }
    out.push_back(b);
    zeros = b == 0 ? zeros + 1 : 0;
  }
}

}  // namespace nqmvr::test
