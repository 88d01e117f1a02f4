// Arbitrary bytes into the MPEG-4 decoder's group call. The first byte picks
// the created size (the committed fixtures are 176x144, size 0), the group
// mode and whether the rest is cut into one record per VOP or handed over as
// a record chain as it stands. The working block and every record are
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
  for (const test::Bytes& vop : test::SplitMpeg4Vops(rest)) {
    test::Bytes rec = test::Mpeg4Record(vop);
    std::vector<uint8_t> exact(rec);
    std::vector<uint8_t> one(picture);
    MPEG4_DecodeGroupToBuffer(ctx, exact.data(), int32_t(exact.size()), GROUP_MODE_ANCHOR, one.data());
  }
  return 0;
}
