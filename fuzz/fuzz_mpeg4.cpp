// Arbitrary bytes into the MPEG-4 decoder's group call. The first byte picks
// the created size (the committed fixtures are 176x144, size 0), the group
// mode and whether the rest is cut into one record per VOP (anchors chained
// with the B-VOPs after them) or handed over as a record chain as it stands.
// Bit 5 of it switches the post-filter on. The working block and every record are
// exact-size copies, so reads and writes past them show under the
// sanitizers.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "codec/mpeg4/mpeg4dec.h"
#include "common/aligned_buffer.h"
#include "common/frame_records.h"
#include "support/mpeg4_es.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace nqmvr;
  if (size < 1 || size > (1u << 20)) return 0;
  struct Size {
    uint32_t w, h;
  };
  static constexpr Size kSizes[8] = {{176, 144}, {352, 288}, {96, 64}, {340, 284},
                                     {16, 16},   {48, 32},   {176, 150}, {64, 640}};
  const uint8_t knob = data[0];
  const Size s = kSizes[knob & 7];
  Mpeg4Param p = {};
  p.alignedWidth = (s.w + 15) & ~15u;
  p.alignedHeight = (s.h + 15) & ~15u;
  p.width = s.w;
  p.height = s.h;
  p.watermarkDetect = (knob >> 6) & 1;
  if (MPEG4_GetMemSize(&p) != MPEG4_OK) return 0;
  std::vector<uint8_t> block(p.memSize);
  p.memory = block.data();
  Mpeg4Context* ctx = nullptr;
  if (MPEG4_Create(&p, &ctx) != MPEG4_OK) return 0;
  MPEG4_SetBDecodeNum(ctx, (knob >> 4) & 3);
  MPEG4_SetDeblock(ctx, (knob >> 5) & 1);
  MPEG4_SetDeblockMode(ctx, (knob >> 5) & 1);
  const size_t picture = size_t(s.w) * s.h * 3 / 2;
  std::vector<uint8_t> out(3 * picture);
  const test::Bytes rest(data + 1, data + size);
  if (knob & 0x80) {
    // The bytes as a record chain, in any group mode.
    const int32_t mode = 0x1000 + ((knob >> 3) & 7);
    std::vector<uint8_t> group(rest);
    MPEG4_DecodeGroupToBuffer(ctx, group.data(), int32_t(group.size()), mode, out.data());
    return 0;
  }
  // One record per VOP; each anchor travels with up to two B-VOPs after it
  // (group mode by their count), as the container parsers group them.
  const std::vector<test::Bytes> vops = test::SplitMpeg4Vops(rest);
  for (size_t i = 0; i < vops.size();) {
    test::Bytes chain = test::Mpeg4Record(vops[i]);
    size_t b = 0;
    while (b < 2 && i + 1 + b < vops.size() && test::Mpeg4VopType(vops[i + 1 + b]) == 2) {
      const test::Bytes rec = test::Mpeg4Record(vops[i + 1 + b]);
      chain.insert(chain.end(), rec.begin(), rec.end());
      ++b;
    }
    const uint32_t mode = b == 2 ? GROUP_MODE_ANCHOR_2B : (b == 1 ? GROUP_MODE_ANCHOR_1B : GROUP_MODE_ANCHOR);
    std::vector<uint8_t> exact(chain);
    std::vector<uint8_t> pictures((b + 1) * picture);
    MPEG4_DecodeGroupToBuffer(ctx, exact.data(), int32_t(exact.size()), int32_t(mode), pictures.data());
    i += 1 + b;
  }
  return 0;
}
