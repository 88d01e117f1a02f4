// nqmvr-codec mpeg4 [--portable] IN.m4v WIDTH HEIGHT OUT.yuv: a bare MPEG-4
// visual stream through the decoder's own API, one frame record per VOP; OUT
// holds every picture's planes Y, Cr, Cb ("-" writes nothing, for timing).
// --portable keeps the decoder on its portable routine forms.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "codec/mpeg4/mpeg4dec.h"
#include "codec_command.h"
#include "common/aligned_buffer.h"
#include "common/cpu_level.h"
#include "common/frame_records.h"
#include "shared/file_bytes.h"
#include "shared/mpeg4_vops.h"

namespace {

using namespace nqmvr;

int RunMpeg4(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--portable") == 0) {
    ForceCpuFeatures(0);
    --argc, ++argv;
  }
  if (argc != 5) {
    std::fprintf(stderr, "usage: nqmvr-codec mpeg4 [--portable] IN.m4v WIDTH HEIGHT OUT.yuv\n");
    return 2;
  }
  std::vector<uint8_t> stream;
  if (!tools::ReadFileBytes(argv[1], stream) || stream.empty()) {
    std::fprintf(stderr, "nqmvr-codec mpeg4: cannot read %s\n", argv[1]);
    return 1;
  }
  Mpeg4Param p = {};
  p.width = uint32_t(std::strtoul(argv[2], nullptr, 10));
  p.height = uint32_t(std::strtoul(argv[3], nullptr, 10));
  p.alignedWidth = (p.width + 15) & ~15u;
  p.alignedHeight = (p.height + 15) & ~15u;
  AlignedBuffer block;
  Mpeg4Context* ctx = nullptr;
  if (MPEG4_GetMemSize(&p) != MPEG4_OK || !block.reset(p.memSize) ||
      (p.memory = block.data(), MPEG4_Create(&p, &ctx)) != MPEG4_OK) {
    std::fprintf(stderr, "nqmvr-codec mpeg4: cannot create the decoder for %ux%u\n", p.width,
                 p.height);
    return 1;
  }
  const bool write = std::strcmp(argv[4], "-") != 0;
  std::FILE* f = write ? std::fopen(argv[4], "wb") : nullptr;
  if (write && !f) {
    std::fprintf(stderr, "nqmvr-codec mpeg4: cannot write %s\n", argv[4]);
    return 1;
  }
  const size_t pictureBytes = size_t(p.width) * p.height * 3 / 2;
  AlignedBuffer out(3 * pictureBytes);
  int failed = 0;
  // Anchors with the B-VOPs after them: pictures in display order.
  for (const tools::Mpeg4Group& g : tools::GroupMpeg4Vops(tools::SplitMpeg4Vops(stream))) {
    if (MPEG4_DecodeGroupToBuffer(ctx, g.records.data(), int32_t(g.records.size()),
                                  int32_t(g.mode), out.data()) != int32_t(g.vops))
      ++failed;
    if (f && std::fwrite(out.data(), 1, g.vops * pictureBytes, f) != g.vops * pictureBytes) {
      std::fclose(f);
      std::fprintf(stderr, "nqmvr-codec mpeg4: cannot write %s\n", argv[4]);
      return 1;
    }
  }
  if (f && std::fclose(f) != 0) return 1;
  if (failed) std::fprintf(stderr, "nqmvr-codec mpeg4: %d groups failed\n", failed);
  return failed ? 1 : 0;
}

}  // namespace

NQMVR_CODEC_COMMAND(mpeg4, "mpeg4", "[--portable] IN.m4v WIDTH HEIGHT OUT.yuv", RunMpeg4);
