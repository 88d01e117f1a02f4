/*
 * Runs a bare MPEG-4 stream through the decoder and scores planes against a reference. The stream
 * is split into VOPs, each anchor is joined with up to two following B-VOPs, and each group is
 * decoded in one call into a buffer that is then cut into pictures. If the decoder's setup fails,
 * the result is empty.
 */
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
  // Equal or empty planes would divide by zero below. 99 is a fixed answer, not a ceiling; an
  // error of 1 in every sample gives about 48.1 dB.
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
  // The size query must succeed before memSize is read.
  if (MPEG4_GetMemSize(&p) != MPEG4_OK || !mem.reset(p.memSize)) return d;
  p.memory = mem.data();
  if (MPEG4_Create(&p, &ctx) != MPEG4_OK) return d;
  if (afterCreate) afterCreate(ctx);
  const size_t pictureBytes = size_t(width) * height * 3 / 2;
  // Each anchor travels with the B-VOPs that follow it in the stream (at
  // most two), as the container parsers hand groups over; the group's
  // pictures come out in display order, the B-VOPs first.
  const std::vector<Bytes> vops = SplitMpeg4Vops(stream);
  for (size_t i = 0; i < vops.size();) {
    Bytes group = Mpeg4Record(vops[i]);
    const bool key = Mpeg4VopType(vops[i]) == 0;
    size_t b = 0;
    while (b < 2 && i + 1 + b < vops.size() && Mpeg4VopType(vops[i + 1 + b]) == 2) {
      const Bytes rec = Mpeg4Record(vops[i + 1 + b]);
      group.insert(group.end(), rec.begin(), rec.end());
      ++b;
    }
    // B-VOPs take precedence over the key test: I B B P becomes one ANCHOR_2B group, then P alone
    // as ANCHOR.
    const int32_t mode = int32_t(b == 2 ? GROUP_MODE_ANCHOR_2B
                                : (b == 1 ? GROUP_MODE_ANCHOR_1B : (key ? GROUP_MODE_KEY : GROUP_MODE_ANCHOR)));
    Bytes out((b + 1) * pictureBytes);
    const int32_t res = MPEG4_DecodeGroupToBuffer(ctx, group.data(), int32_t(group.size()), mode, out.data());
    for (size_t k = 0; k <= b; ++k) {
      // A failed group still adds b + 1 pictures, so pictures and results stay matched to the VOP
      // count.
      d.results.push_back(res == int32_t(b + 1) ? 1 : res);
      d.pictures.emplace_back(out.begin() + std::ptrdiff_t(k * pictureBytes),
                              out.begin() + std::ptrdiff_t((k + 1) * pictureBytes));
    }
    i += 1 + b;
  }
  return d;
}

}  // namespace nqmvr::test
