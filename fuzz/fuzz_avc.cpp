// Mutated groups of video format 0x100 through decoder A. The first byte
// picks the group mode (bits 0-1), how many B frames are decoded (bits 2-3),
// a picture size that is not a multiple of 16 (bit 4) and whether the group
// is decoded twice (bit 5, the second time with the references the first
// left) and whether the decoder takes field pairs (bit 6, 176x480); the rest
// is the group.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "codec/h264/avc_decoder.h"
#include "common/aligned_buffer.h"
#include "common/frame_records.h"

using namespace nqmvr;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const uint32_t kModes[4] = {GROUP_MODE_KEY, GROUP_MODE_ANCHOR, GROUP_MODE_ANCHOR_1B,
                                     GROUP_MODE_ANCHOR_2B};
  const uint8_t control = data[0];
  H264DecParam param{};
  param.width = (control & 16) ? 168 : 176;
  param.height = (control & 16) ? 136 : 144;
  if (control & 64) {
    param.height = (control & 16) ? 488 : 480;
    param.interlaced = 1;
  }
  param.deblockB = 1;
  AVC_GetMemSize(&param);
  AlignedBuffer block, pictures;
  if (param.memSize == 0 || !block.reset(param.memSize)) return 0;
  param.memory = block.data();
  AvcContext* ctx = AVC_Create(&param);
  if (!ctx) return 0;
  AVC_SetBDecodeNum(ctx, (control >> 2) & 3);
  if (!pictures.reset(size_t(param.width) * param.height * 9 / 2)) return 0;
  for (int pass = 0; pass < ((control & 32) ? 2 : 1); ++pass) {
    // The decoder unescapes slices in place: each pass gets its own copy.
    std::vector<uint8_t> group(data + 1, data + size);
    AVC_DecodeGroupToBuffer(ctx, group.data(), uint32_t(group.size()), kModes[control & 3],
                            pictures.data());
  }
  AVC_Destroy(ctx);
  return 0;
}
