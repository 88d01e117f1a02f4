#include "support/mpeg4_es.h"

#include <cmath>

#include "codec/mpeg4/mpeg4dec.h"
#include "common/aligned_buffer.h"
#include "common/frame_records.h"
#include "support/mpa_test_frames.h"

namespace nqmvr::test {

double PlanePsnr(const uint8_t* a, const uint8_t* b, size_t n) {
  double se = 0;
  for (size_t i = 0; i < n; ++i) {
    double d = double(a[i]) - double(b[i]);
    se += d * d;
  }
  if (se == 0 || n == 0) return 99.0;
  return 10.0 * std::log10(255.0 * 255.0 * double(n) / se);
}

Mpeg4Decoded DecodeMpeg4Stream(const Bytes& stream, uint32_t width, uint32_t height,
                               void (*afterCreate)(Mpeg4Context*)) {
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
  if (afterCreate) afterCreate(ctx);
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
