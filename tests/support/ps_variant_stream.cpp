/*
 * Turns the converter's groups of records into program stream frames and works out which reference
 * pictures should come back. PsVariantPictures unpacks the records, PsPicturesInDecodingOrder
 * gives each picture its display position and group, and PsVariantFrames derives PTS and frame
 * numbers from that position and mixes in the audio. PsExpectedMd5s walks the same groups on its
 * own, with the same rule: a group of n B pictures takes n + 1 display positions, the anchor last.
 */
#include "support/ps_variant_stream.h"

#include <algorithm>

#include "common/frame_records.h"

namespace nqmvr::test {

std::vector<PsVariantPicture> PsVariantPictures(const VariantStream& stream) {
  // The standard form is the SPS and the PPS, then every slice in turn.
  size_t slices = 0;
  for (const VariantGroup& g : stream.groups)
    for (size_t at = 0; at + FrameHeader::kSize <= g.records.size();) {
      const FrameHeader h = FrameHeader::Read(g.records.data() + at);
      slices += h.payloadLength;
      at += FrameHeader::kSize + h.payloadLength;
    }
  // What the slices do not account for is the parameter sets in front: a standard form of 1040
  // bytes with 1000 bytes of slices leaves 40. The slice total must not exceed the standard form.
  const Bytes parameterSets(stream.standardForm.begin(),
                            stream.standardForm.begin() + ptrdiff_t(stream.standardForm.size() - slices));

  std::vector<std::pair<PsFrameKind, Bytes>> pictures;
  for (const VariantGroup& g : stream.groups)
    for (size_t at = 0; at + FrameHeader::kSize <= g.records.size();) {
      const FrameHeader h = FrameHeader::Read(g.records.data() + at);
      const uint8_t* payload = g.records.data() + at + FrameHeader::kSize;
      const PsFrameKind kind =
          h.frameType == FRAME_TYPE_I ? PS_FRAME_I : h.frameType == FRAME_TYPE_P ? PS_FRAME_P : PS_FRAME_B;
      Bytes data = kind == PS_FRAME_I ? parameterSets : Bytes{};
      data.insert(data.end(), payload, payload + h.payloadLength);
      pictures.emplace_back(kind, std::move(data));
      at += FrameHeader::kSize + h.payloadLength;
    }
  return PsPicturesInDecodingOrder(std::move(pictures));
}

std::vector<PsVariantPicture> PsPicturesInDecodingOrder(std::vector<std::pair<PsFrameKind, Bytes>> pictures) {
  std::vector<PsVariantPicture> out;
  size_t group = 0;
  uint32_t base = 0;
  // The first picture of each run is the anchor, whatever its kind. For I P B B the display
  // positions are 0, 3, 1, 2 and the groups 0, 1, 1, 1.
  for (size_t i = 0; i < pictures.size();) {
    size_t j = i + 1;
    while (j < pictures.size() && pictures[j].first == PS_FRAME_B) ++j;
    const uint32_t bFrames = uint32_t(j - i - 1);
    for (size_t k = i; k < j; ++k) {
      // The anchor comes after its B pictures in display order.
      const uint32_t display = k == i ? base + bFrames : base + uint32_t(k - i - 1);
      out.push_back({pictures[k].first, std::move(pictures[k].second), display, group});
    }
    base += bFrames + 1;
    ++group;
    i = j;
  }
  return out;
}

std::vector<PsFrame> PsVariantFrames(const VariantStream& stream, const std::vector<Bytes>& audio,
                                     uint64_t audioTicks) {
  return PsVariantFrames(PsVariantPictures(stream), audio, audioTicks);
}

std::vector<PsFrame> PsVariantFrames(const std::vector<PsVariantPicture>& pictures, const std::vector<Bytes>& audio,
                                     uint64_t audioTicks) {
  // Relies on group numbers that rise from 0. Without pictures the loop below never runs, so no
  // audio is written either.
  const size_t groups = pictures.empty() ? 0 : pictures.back().group + 1;
  std::vector<PsFrame> out;
  size_t nextAudio = 0;
  auto addAudio = [&](size_t upTo) {
    for (; nextAudio < std::min(upTo, audio.size()); ++nextAudio)
      out.push_back({PS_FRAME_AUDIO, audio[nextAudio], kPsFirstPts + nextAudio * audioTicks, 0, {}});
  };
  for (size_t i = 0; i < pictures.size(); ++i) {
    const PsVariantPicture& p = pictures[i];
    // PTS follow display order while the frames stay in decoding order: I P B B gets 90000,
    // 100800, 93600, 97200.
    out.push_back({p.kind, p.data, kPsFirstPts + uint64_t(p.display) * kPsFrameTicks,
                   kPsFirstFrameNumber + p.display, {}});
    const bool groupEnds = i + 1 == pictures.size() || pictures[i + 1].group != p.group;
    // Ten audio frames over three groups are added as 3, 3 and 4; the last group takes whatever
    // rounding left over.
    if (groupEnds) addAudio(p.group + 1 == groups ? audio.size() : (p.group + 1) * audio.size() / groups);
  }
  return out;
}

bool PsExpectedMd5s(const VariantStream& stream, const std::vector<std::string>& md5s, int bFramesPerGroup,
                    std::vector<std::string>* expected) {
  expected->clear();
  bool broken = false;
  uint32_t base = 0;
  for (const VariantGroup& g : stream.groups) {
    const bool intra = g.groupMode == GROUP_MODE_KEY || (g.records.size() >= 2 &&
                                                          FrameHeader::Read(g.records.data()).frameType == FRAME_TYPE_I);
    // The MD5s are indexed by display position. With base 4 and two B pictures, those are entries
    // 4 and 5 and the anchor is 6. at() throws if the list is too short.
    const std::string& anchor = md5s.at(base + g.bFrames);
    if (intra) {
      broken = false;
      expected->push_back(anchor);
    } else if (bFramesPerGroup <= 0) {
      if (broken) return false;
      expected->push_back(anchor);
    } else if (g.bFrames == uint32_t(bFramesPerGroup)) {
      // This P picture builds on one that was never handed out. The list keeps what was added
      // before the return.
      if (broken) return false;
      for (uint32_t k = 0; k < g.bFrames; ++k) expected->push_back(md5s.at(base + k));
      expected->push_back(anchor);
    } else {
      broken = true;  // the P picture waits for B pictures that never come
    }
    // Dropped pictures count too, or later groups would read the wrong MD5s.
    base += g.bFrames + 1;
  }
  return true;
}

}  // namespace nqmvr::test
