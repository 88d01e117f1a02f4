#include "support/variant_es_stream.h"

#include "common/frame_records.h"
#include "support/video_header_writer.h"

namespace nqmvr::test {
namespace {

using Bytes = std::vector<uint8_t>;

// The widths the rewritten slice headers use.
constexpr uint32_t kFrameNumBits = 11;
constexpr uint32_t kPocLsbBits = 14;

void Append(Bytes& out, const Bytes& b) { out.insert(out.end(), b.begin(), b.end()); }

// The payloads (NAL units behind start codes) of a group's records.
std::vector<Bytes> Payloads(const VariantGroup& g) {
  std::vector<Bytes> out;
  size_t at = 0;
  while (at + FrameHeader::kSize <= g.records.size()) {
    const FrameHeader h = FrameHeader::Read(g.records.data() + at);
    at += FrameHeader::kSize;
    out.emplace_back(g.records.begin() + at, g.records.begin() + at + h.payloadLength);
    at += h.payloadLength;
  }
  return out;
}

// The PPS of the variant's fixed values: id 0 of SPS 0, CAVLC, one
// reference per list, QP 26, deblocking control present.
Bytes VariantEsPps() {
  return {0, 0, 0, 1, 0x68, 0xCE, 0x3C, 0x80};
}

}  // namespace

Bytes VariantEsSps(const VariantStream& stream, const VariantEsOptions& options) {
  SpsSpec s;
  s.profile = 77;
  s.log2MaxFrameNumMinus4 = kFrameNumBits - 4;
  s.log2MaxPocLsbMinus4 = kPocLsbBits - 4;
  s.widthMbs = (stream.width + 15) / 16;
  s.heightMapUnits = (stream.height + 15) / 16;
  if (options.numUnitsInTick || options.timeScale) {
    s.vui = 1;
    s.timing = 1;
    s.numUnitsInTick = options.numUnitsInTick;
    s.timeScale = options.timeScale;
  }
  return WriteSpsUnit(s);
}

Bytes WriteVariantEs(const VariantStream& stream, const VariantEsOptions& options) {
  const Bytes sps = VariantEsSps(stream, options);
  const Bytes aud = {0, 0, 0, 1, 0x09, 0x10};
  const Bytes sei = {0, 0, 0, 1, 0x06, 0x05, 0x04, 0x4E, 0x51, 0x4D, 0x56, 0x80};
  Bytes out;
  bool first = true;
  for (size_t i = options.firstGroup; i < stream.groups.size(); ++i) {
    const VariantGroup& g = stream.groups[i];
    const std::vector<Bytes> pictures = Payloads(g);
    for (size_t k = 0; k < pictures.size(); ++k) {
      if (k > 0 && !options.bPictures) break;
      if (options.delimiters) Append(out, aud);
      if (first || (options.parameterSetsAtEveryIdr && k == 0 && g.groupMode == GROUP_MODE_KEY)) {
        Append(out, sps);
        Append(out, VariantEsPps());
        if (options.sei) Append(out, sei);
      }
      first = false;
      Append(out, pictures[k]);
    }
  }
  if (options.endOfStream) Append(out, {0, 0, 0, 1, 0x0B});
  return out;
}

std::vector<std::string> ExpectedEsPictures(const VariantStream& stream, const std::vector<std::string>& md5s,
                                            const VariantEsOptions& options) {
  std::vector<std::string> out;
  bool key = false;
  size_t frame = 0;
  size_t lastSlice = 0;  // the group whose picture is written last
  for (size_t i = 0; i < stream.groups.size(); ++i) {
    const VariantGroup& g = stream.groups[i];
    if (i >= options.firstGroup) {
      key = key || g.groupMode == GROUP_MODE_KEY;
      if (key && frame + g.bFrames < md5s.size()) out.push_back(md5s[frame + g.bFrames]);
      lastSlice = i;
    }
    frame += g.bFrames + 1;
  }
  // Without an end-of-stream unit the last slice written stays incomplete:
  // when it is an anchor, its picture is not handed over.
  const bool lastIsAnchor = !options.bPictures || stream.groups[lastSlice].bFrames == 0;
  if (!options.endOfStream && lastIsAnchor && !out.empty()) out.pop_back();
  return out;
}

}  // namespace nqmvr::test
