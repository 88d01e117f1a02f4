/*
 * Cuts H.264 test streams into pictures and wraps them as decoder records and packet groups.
 * MakeAvcStream gathers NAL units until a slice completes a picture, then joins each anchor with
 * the B pictures behind it into a group of records. AddAvcGroups walks the same pictures again to
 * feed a stream writer, and LoadAvcFixture pairs a stream file with its list of checksums.
 */
#include "support/avc_test_stream.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "common/bit_reader.h"
#include "common/frame_records.h"
#include "support/frame_record.h"
#include "support/h264_nal_units.h"

namespace nqmvr::test {

std::vector<uint8_t> AvcRecord(const AvcPicture& p) {
  const uint16_t type = p.type == 'I' ? FRAME_TYPE_I : (p.type == 'P' ? FRAME_TYPE_P : FRAME_TYPE_B);
  std::vector<uint8_t> out;
  AppendFrameRecord(out, MakeBuiltFrameHeader(type, ENCODER_FLAGS_BUILT_H264, uint32_t(p.payload.size())),
                    p.payload.data(), p.payload.size());
  return out;
}

// Builds the record as if both fields were one picture, so the payload size covers the two. The
// header is then read back and changed in place: the size of the first payload is where the second
// field starts.
std::vector<uint8_t> AvcFieldRecord(const AvcPicture& first, const AvcPicture& second) {
  AvcPicture both = first;
  both.payload.insert(both.payload.end(), second.payload.begin(), second.payload.end());
  std::vector<uint8_t> out = AvcRecord(both);
  FrameHeader h = FrameHeader::Read(out.data());
  h.encoderFlags |= 0x20;
  h.secondFieldOffset = uint32_t(first.payload.size());
  h.Write(out.data());
  return out;
}

bool MakeAvcStream(const uint8_t* data, size_t size, AvcStream* out, std::string* error) {
  *out = AvcStream{};
  std::vector<uint8_t> pending;
  for (auto [at, len] : AnnexBUnits(data, size)) {
    if (len == 0) continue;
    const uint8_t* nal = data + at;
    const uint32_t type = nal[0] & 0x1F;
    if (type == 9 || type == 6) continue;  // delimiters and SEI stay out
    // Units get a four-byte start code whatever length the source used. They wait in pending, so
    // parameter sets end up in the payload of the next slice.
    pending.insert(pending.end(), {0, 0, 0, 1});
    pending.insert(pending.end(), nal, nal + len);
    if (type == 7) {
      MsbBitReader br(nal + 1, uint32_t(len - 1));
      const uint32_t profile = br.read(8);
      br.skip(16);
      br.read_ue();
      // These profiles have a chroma format, two bit depths and two flags before the frame number
      // length.
      if (profile == 100 || profile == 110 || profile == 122 || profile == 144) {
        br.read_ue(); br.read_ue(); br.read_ue(); br.skip(2);
      }
      br.read_ue();
      if (br.read_ue() == 0) br.read_ue();
      br.read_ue(); br.skip(1);
      out->width = (br.read_ue() + 1) * 16;
      out->height = (br.read_ue() + 1) * 16;
      if (!br.read(1)) br.skip(1);  // frame_mbs_only_flag, mb_adaptive_frame_field_flag
      br.skip(1);                   // direct_8x8_inference_flag
      if (br.read(1)) {             // cropping, in units of two samples
        const uint32_t l = br.read_ue(), r = br.read_ue(), t = br.read_ue(), b = br.read_ue();
        // Cropping counts in pairs of samples: a coded height of 1088 with a bottom crop of 4
        // gives 1080.
        out->width -= 2 * (l + r);
        out->height -= 2 * (t + b);
      }
    }
    // Each slice unit closes a picture, so a picture of several slices would be cut into several.
    if (type != 1 && type != 5) continue;
    MsbBitReader br(nal + 1, uint32_t(len - 1));
    br.read_ue();
    uint32_t sliceType = br.read_ue() % 5;
    AvcPicture p;
    p.type = sliceType == 2 ? 'I' : (sliceType == 0 ? 'P' : 'B');
    p.idr = type == 5;
    p.payload = std::move(pending);
    // A moved-from vector has no specified content, so it is cleared before the next picture uses
    // it.
    pending.clear();
    out->pictures.push_back(std::move(p));
  }
  if (out->pictures.empty()) {
    *error = "no slices";
    return false;
  }
  // Each pass takes one anchor and the B pictures up to the next anchor. The only B picture that
  // can be met as an anchor is thus the very first picture.
  for (size_t i = 0; i < out->pictures.size();) {
    const AvcPicture& anchor = out->pictures[i];
    if (anchor.type == 'B') {
      *error = "a B picture before any anchor";
      return false;
    }
    AvcGroup g;
    g.records = AvcRecord(anchor);
    size_t j = i + 1;
    while (j < out->pictures.size() && out->pictures[j].type == 'B') {
      const std::vector<uint8_t> r = AvcRecord(out->pictures[j]);
      g.records.insert(g.records.end(), r.begin(), r.end());
      ++j;
    }
    g.bFrames = uint32_t(j - i - 1);
    if (g.bFrames > 2) {
      *error = "more than two B pictures per anchor";
      return false;
    }
    g.groupMode = g.bFrames == 0 ? (anchor.type == 'I' ? GROUP_MODE_KEY : GROUP_MODE_ANCHOR)
                                 : (g.bFrames == 1 ? GROUP_MODE_ANCHOR_1B : GROUP_MODE_ANCHOR_2B);
    out->groups.push_back(std::move(g));
    i = j;
  }
  return true;
}

void AddAvcGroups(GroupStreamWriter& w, const AvcStream& s) {
  uint32_t frame = 0;
  for (size_t at = 0; at < s.pictures.size();) {
    const AvcPicture& anchor = s.pictures[at];
    std::vector<Block> bs;
    size_t j = at + 1;
    for (; j < s.pictures.size() && s.pictures[j].type == 'B'; ++j)
      bs.push_back(VideoBlock(FRAME_TYPE_B, s.pictures[j].payload));
    // Multiplies before dividing to keep the fraction as long as possible: frame 1 gets 2 and
    // frame 25 gets 64.
    w.AddVideoGroup({.frameNumber = frame, .timeStamp = frame * 64 / 25,
                     .pictureSize = PictureSize(s.width, s.height), .frameRate = 25,
                     .keyGroup = anchor.type == 'I'},
                    VideoBlock(anchor.type == 'I' ? FRAME_TYPE_I : FRAME_TYPE_P, anchor.payload),
                    bs);
    // The next group starts after the anchor and all its B pictures.
    frame += uint32_t(bs.size() + 1);
    at = j;
  }
}

bool LoadAvcFixture(const std::string& dir, const std::string& name, AvcStream* stream,
                    std::vector<AvcReference>* reference, std::string* error) {
  std::ifstream in(dir + "/" + name + ".264", std::ios::binary);
  if (!in) {
    *error = "can't read " + name + ".264";
    return false;
  }
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  if (!MakeAvcStream(bytes.data(), bytes.size(), stream, error)) return false;
  std::ifstream md5(dir + "/" + name + ".md5");
  std::string line;
  reference->clear();
  while (std::getline(md5, line)) {
    std::istringstream ls(line);
    std::string type, sum;
    // Lines without two words, such as blank ones, are passed over.
    if (ls >> type >> sum) reference->push_back({type[0], sum});
  }
  // Also catches a checksum file that can't be opened: it leaves no lines, while a parsed stream
  // has at least one picture.
  if (reference->size() != stream->pictures.size()) {
    *error = name + ": reference lines and pictures differ in number";
    return false;
  }
  return true;
}

std::vector<std::string> ListAvcFixtures(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().extension() == ".264") names.push_back(e.path().stem().string());
  // Directory order is unspecified, so sorting gives the tests a fixed order.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace nqmvr::test
