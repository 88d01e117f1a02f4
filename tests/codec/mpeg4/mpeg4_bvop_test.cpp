// B-VOP macroblock headers on hand-built one-macroblock streams: two grey
// intra anchors, then a B-VOP whose only macroblock is coded as given; the
// group call decodes the anchor and the B-VOP together.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "codec/mpeg4/mpeg4dec.h"
#include "common/aligned_buffer.h"
#include "common/frame_records.h"
#include "support/mpeg4_es.h"
#include "support/mpeg4_writer.h"

namespace nqmvr {
namespace {

using test::Bytes;

struct BCase {
  const char* what;
  const char* bits;          // the macroblock's bits, '0' and '1'
  uint32_t secondAnchorSeconds;  // 0: both anchors at the same time
  int32_t expected;          // the group call's answer
};

Bytes BVop(const test::Mpeg4Vol& vol, const char* bits) {
  test::BitWriter w;
  test::Mpeg4Vop vop;
  vop.type = 2;
  vop.increment = 12;
  test::PutMpeg4VopHeader(&w, vol, vop);  // ends with the forward f_code
  w.Put(1, 3);                            // backward f_code
  for (const char* b = bits; *b; ++b) w.Put(uint32_t(*b - '0'), 1);
  test::PutMpeg4Stuffing(&w);
  return w.Bytes();
}

TEST(Mpeg4BVop, MacroblockHeaders) {
  const BCase cases[] = {
      {"direct without delta", "1", 1, 2},
      {"direct without delta, anchors at equal times", "1", 0, 0},
      {"direct, CBPB 0, zero delta", "00" "1" "000000" "1" "1", 1, 2},
      {"interpolated, no CBPB, zero differences", "01" "01" "1" "1" "1" "1", 1, 2},
      {"backward, no CBPB", "01" "001" "1" "1", 1, 2},
      {"forward, no CBPB", "01" "0001" "1" "1", 1, 2},
      {"forward, CBPB 0 (no DBQUANT)", "00" "0001" "000000" "1" "1", 1, 2},
      {"mb_type with four zeros", "01" "00001", 1, 0},
  };
  test::Mpeg4Vol vol;
  vol.width = vol.height = 16;
  for (const BCase& c : cases) {
    Mpeg4Param p{};
    p.alignedWidth = p.width = 16;
    p.alignedHeight = p.height = 16;
    ASSERT_EQ(MPEG4_GetMemSize(&p), MPEG4_OK);
    AlignedBuffer mem;
    ASSERT_TRUE(mem.reset(p.memSize));
    p.memory = mem.data();
    Mpeg4Context* ctx = nullptr;
    ASSERT_EQ(MPEG4_Create(&p, &ctx), MPEG4_OK);
    Bytes out(3 * 384, 0xEE);
    test::Mpeg4Vop first;
    const Bytes i0 = test::Mpeg4Record(test::MakeFlatVop(vol, first, true));
    ASSERT_EQ(MPEG4_DecodeGroupToBuffer(ctx, i0.data(), int32_t(i0.size()), int32_t(GROUP_MODE_KEY),
                                        out.data()),
              1);
    test::Mpeg4Vop second;
    second.seconds = c.secondAnchorSeconds;
    Bytes group = test::Mpeg4Record(test::MakeFlatVop(vol, second, false));
    const Bytes b = test::Mpeg4Record(BVop(vol, c.bits));
    group.insert(group.end(), b.begin(), b.end());
    EXPECT_EQ(MPEG4_DecodeGroupToBuffer(ctx, group.data(), int32_t(group.size()),
                                        int32_t(GROUP_MODE_ANCHOR_1B), out.data()),
              c.expected)
        << c.what;
    if (c.expected == 2) {
      // Grey from both references, whichever prediction.
      EXPECT_TRUE(std::all_of(out.begin(), out.begin() + 384, [](uint8_t v) { return v == 128; }))
          << c.what;
    }
  }
}

}  // namespace
}  // namespace nqmvr
