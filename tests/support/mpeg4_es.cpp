#include "support/mpeg4_es.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

#include "codec/mpeg4/mpeg4dec.h"
#include "common/aligned_buffer.h"
#include "common/frame_records.h"

namespace nqmvr::test {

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
  for (size_t i = 0; i + 4 < p.size(); ++i)
    if (IsVopStart(p, i)) return p[i + 4] >> 6;
  return -1;
}

Bytes Mpeg4Record(const Bytes& payload) {
  FrameHeader h;
  h.frameType = Mpeg4VopType(payload) == 0 ? FRAME_TYPE_I : FRAME_TYPE_P;
  h.encoderVersion = 7;
  h.qp = 15;
  h.lfIdc = 2;
  h.payloadLength = uint32_t(payload.size());
  Bytes out(FrameHeader::kSize + payload.size());
  h.Write(out.data());
  std::copy(payload.begin(), payload.end(), out.begin() + FrameHeader::kSize);
  return out;
}

double PlanePsnr(const uint8_t* a, const uint8_t* b, size_t n) {
  double se = 0;
  for (size_t i = 0; i < n; ++i) {
    double d = double(a[i]) - double(b[i]);
    se += d * d;
  }
  if (se == 0 || n == 0) return 99.0;
  return 10.0 * std::log10(255.0 * 255.0 * double(n) / se);
}

Bytes ReadFileBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return {};
  return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

Mpeg4Decoded DecodeMpeg4Stream(const Bytes& stream, uint32_t width, uint32_t height,
                               void (*afterCreate)()) {
  Mpeg4Decoded d;
  Mpeg4Param p = {};
  p.alignedWidth = (width + 15) & ~15u;
  p.alignedHeight = (height + 15) & ~15u;
  p.width = width;
  p.height = height;
  AlignedBuffer mem;
  Mpeg4Context* ctx = nullptr;
  if (MPEG4_GetMemSize(&p) != MPEG4_OK || !mem.reset(p.memSize)) return d;
  p.memory = mem.data();
  if (MPEG4_Create(&p, &ctx) != MPEG4_OK) return d;
  if (afterCreate) afterCreate();
  const size_t pictureBytes = size_t(width) * height * 3 / 2;
  for (const Bytes& vop : SplitMpeg4Vops(stream)) {
    Bytes rec = Mpeg4Record(vop);
    Bytes out(pictureBytes);
    const int32_t mode = Mpeg4VopType(vop) == 0 ? GROUP_MODE_KEY : GROUP_MODE_ANCHOR;
    d.results.push_back(MPEG4_DecodeGroupToBuffer(ctx, rec.data(), int32_t(rec.size()), mode, out.data()));
    d.pictures.push_back(std::move(out));
  }
  return d;
}

}  // namespace nqmvr::test
