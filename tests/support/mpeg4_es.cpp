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
  // Each anchor travels with the B-VOPs after it, as the container parsers
  // hand groups over; the B-VOPs' pictures come first.
  for (const tools::Mpeg4Group& g : tools::GroupMpeg4Vops(SplitMpeg4Vops(stream))) {
    Bytes out(g.vops * pictureBytes);
    Bytes records = g.records;
    const int32_t res = MPEG4_DecodeGroupToBuffer(ctx, records.data(), int32_t(records.size()),
                                                  int32_t(g.mode), out.data());
    for (size_t k = 0; k < g.vops; ++k) {
      d.results.push_back(res == int32_t(g.vops) ? 1 : res);
      d.pictures.emplace_back(out.begin() + std::ptrdiff_t(k * pictureBytes),
                              out.begin() + std::ptrdiff_t((k + 1) * pictureBytes));
    }
  }
  return d;
}

}  // namespace nqmvr::test
