// nqmvr-codec h264v: decodes a file of variant H.264 groups with decoder B
// and writes the pictures as planar Y, Cb, Cr in display order (yuv420p).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "codec/h264v/h264dec.h"
#include "codec_command.h"
#include "common/aligned_buffer.h"
#include "shared/h264v_group_file.h"

namespace nqmvr::tools {
namespace {

int RunH264v(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: h264v IN.grp OUT.yuv WIDTH HEIGHT [interlaced]\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "nqmvr-codec h264v: cannot read %s: %s\n", argv[1], std::strerror(errno));
    return 1;
  }
  const std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<H264vGroup> groups;
  if (!ParseH264vGroups(data.data(), data.size(), &groups)) {
    std::fprintf(stderr,
                 "nqmvr-codec h264v: %s is no file of variant H.264 groups (each a 32-bit group mode, "
                 "a 32-bit length and that many bytes): it is cut short after %zu whole groups\n",
                 argv[1], groups.size());
    return 1;
  }
  FILE* out = std::fopen(argv[2], "wb");
  if (!out) {
    std::fprintf(stderr, "nqmvr-codec h264v: cannot create %s: %s\n", argv[2], std::strerror(errno));
    return 1;
  }
  H264DecParam param{};
  param.width = uint32_t(std::atoi(argv[3]));
  param.height = uint32_t(std::atoi(argv[4]));
  param.interlaced = argc > 5 ? uint32_t(std::atoi(argv[5])) : 0;
  param.deblockB = 1;
  H264Dec_GetMemSize(&param);
  AlignedBuffer block;
  if (param.memSize == 0 || !block.reset(param.memSize)) {
    std::fprintf(stderr, "nqmvr-codec h264v: decoder B takes no %ux%u pictures%s\n", unsigned(param.width),
                 unsigned(param.height), param.interlaced ? " (interlaced)" : "");
    std::fclose(out);
    return 1;
  }
  param.memory = block.data();
  H264DecContext* ctx = H264Dec_Create(&param);
  if (!ctx) {
    std::fprintf(stderr, "nqmvr-codec h264v: decoder B refuses to start for %ux%u pictures\n",
                 unsigned(param.width), unsigned(param.height));
    std::fclose(out);
    return 1;
  }
  // Each plane in its own aligned buffer, so that any picture size works.
  const size_t s = size_t(param.width) * param.height;
  AlignedBuffer planes[3][3];
  PicturePlanes pictures[3];
  for (int k = 0; k < 3; ++k) {
    if (!planes[k][0].reset(s) || !planes[k][1].reset(s / 4) || !planes[k][2].reset(s / 4)) {
      std::fprintf(stderr, "nqmvr-codec h264v: out of memory\n");
      std::fclose(out);
      return 1;
    }
    pictures[k] = {planes[k][0].data(), planes[k][1].data(), planes[k][2].data()};
  }
  int failed = 0;
  for (H264vGroup& g : groups) {
    int n = H264Dec_DecodeGroup(ctx, g.bytes.data(), uint32_t(g.bytes.size()), g.mode, pictures);
    if (n <= 0) {
      // Keep the frame count: write what the group's pictures hold.
      ++failed;
      n = g.mode == 0x1005 ? 3 : g.mode == 0x1004 ? 2 : 1;
    }
    for (int k = 0; k < n; ++k) {
      std::fwrite(pictures[k].y, 1, s, out);
      std::fwrite(pictures[k].cb, 1, s / 4, out);
      std::fwrite(pictures[k].cr, 1, s / 4, out);
    }
  }
  const bool written = std::fclose(out) == 0;
  H264Dec_Destroy(ctx);
  if (!written) {
    std::fprintf(stderr, "nqmvr-codec h264v: cannot write %s\n", argv[2]);
    return 1;
  }
  if (failed) std::fprintf(stderr, "nqmvr-codec h264v: %d of %zu groups failed to decode\n", failed, groups.size());
  return failed ? 1 : 0;
}

}  // namespace

NQMVR_CODEC_COMMAND(h264v, "h264v", "IN.grp OUT.yuv WIDTH HEIGHT [interlaced]", RunH264v);

}  // namespace nqmvr::tools
