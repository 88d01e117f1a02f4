/*
 * Cuts an MPEG-4 elementary stream into one payload per VOP and packs the payloads into groups of
 * frame records. SplitMpeg4Vops comes first; GroupMpeg4Vops then takes its list, reads each coding
 * type with Mpeg4VopType and wraps each payload through Mpeg4Record.
 */
#include "shared/mpeg4_vops.h"

#include <algorithm>

#include "common/frame_records.h"
#include "shared/frame_record.h"

namespace nqmvr::tools {

using Bytes = std::vector<uint8_t>;

namespace {

inline bool IsVopStart(const Bytes& s, size_t i) {
  return i + 4 <= s.size() && s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1 && s[i + 3] == 0xB6;
}

}  // namespace

std::vector<Bytes> SplitMpeg4Vops(const Bytes& stream) {
  // A payload ends where the next VOP starts, or at the first header start
  // code (VOS, VO, VOL, GOV, visual object) between the two VOPs.
  std::vector<size_t> cuts = {0};
  bool haveVop = false;
  size_t pendingHeader = 0;
  bool pending = false;
  for (size_t i = 0; i + 4 <= stream.size(); ++i) {
    if (stream[i] != 0 || stream[i + 1] != 0 || stream[i + 2] != 1) continue;
    const uint8_t c = stream[i + 3];
    if (c == 0xB6) {
      // With VOPs at 0 and 120 and a GOV at 100, the cut falls at 100, so the header travels with
      // the VOP it precedes.
      if (haveVop) cuts.push_back(pending ? pendingHeader : i);
      haveVop = true;
      pending = false;
    } else if (haveVop && !pending &&
               (c <= 0x2F || c == 0xB0 || c == 0xB3 || c == 0xB5)) {
      pendingHeader = i;
      pending = true;
    }
  }
  std::vector<Bytes> out;
  if (!haveVop) return out;
  cuts.push_back(stream.size());
  for (size_t k = 0; k + 1 < cuts.size(); ++k)
    out.emplace_back(stream.begin() + long(cuts[k]), stream.begin() + long(cuts[k + 1]));
  return out;
}

int32_t Mpeg4VopType(const Bytes& p) {
  // The bound is one tighter than in IsVopStart because the byte after the start code is read; its
  // top two bits are the type, so 0x40 gives 1, a P-VOP.
  for (size_t i = 0; i + 4 < p.size(); ++i)
    if (IsVopStart(p, i)) return p[i + 4] >> 6;
  return -1;
}

Bytes Mpeg4Record(const Bytes& payload) {
  const uint16_t type = Mpeg4VopType(payload) == 0 ? FRAME_TYPE_I : FRAME_TYPE_P;
  Bytes out;
  AppendFrameRecord(out, MakeBuiltFrameHeader(type, 0, uint32_t(payload.size())), payload.data(), payload.size());
  return out;
}

std::vector<Mpeg4Group> GroupMpeg4Vops(const std::vector<Bytes>& vops) {
  std::vector<Mpeg4Group> groups;
  for (size_t i = 0; i < vops.size();) {
    Mpeg4Group g{Mpeg4Record(vops[i]), 0, 1};
    const bool key = Mpeg4VopType(vops[i]) == 0;
    // Type 2 is a B-VOP, and at most two join the VOP before them: I B B P becomes a group of
    // three and a group of one.
    while (g.vops < 3 && i + g.vops < vops.size() && Mpeg4VopType(vops[i + g.vops]) == 2) {
      const Bytes rec = Mpeg4Record(vops[i + g.vops]);
      g.records.insert(g.records.end(), rec.begin(), rec.end());
      ++g.vops;
    }
    // The key mode is left for an I-VOP that stands alone; with B-VOPs behind it the count
    // decides.
    g.mode = g.vops == 3   ? GROUP_MODE_ANCHOR_2B
             : g.vops == 2 ? GROUP_MODE_ANCHOR_1B
                           : (key ? GROUP_MODE_KEY : GROUP_MODE_ANCHOR);
    i += g.vops;
    groups.push_back(std::move(g));
  }
  return groups;
}

}  // namespace nqmvr::tools
