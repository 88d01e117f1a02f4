// h264v-bench: decode speed of decoder B against ffmpeg on the same stream.
//
//   h264v-bench [--portable] STREAM.264 [RUNS]
//
// Converts the x264 stream into syntax "90" groups, decodes them all with
// decoder B (B pictures deblocked), and runs `ffmpeg -threads 1 -cpuflags 0`
// on the original stream; each side takes the best of RUNS runs (default 3).
// Prints both times and their ratio (decoder B / ffmpeg). --portable keeps
// decoder B on its portable routine forms (no SIMD forms installed).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "codec/h264v/h264dec.h"
#include "common/aligned_buffer.h"
#include "common/frame_records.h"
#include "common/cpu_level.h"
#include "shared/bench_clock.h"
#include "support/h264_variant_converter.h"
#include "support/file_bytes.h"

namespace {

using Clock = nqmvr::tools::BenchClock;
using nqmvr::tools::SecondsSince;

// One decode of every group into three pictures; answers the seconds
// spent or a negative value when a group fails.
double DecodeOnce(const nqmvr::test::VariantStream& stream) {
  nqmvr::H264DecParam param{};
  param.width = stream.width;
  param.height = stream.height;
  param.deblockB = 1;
  nqmvr::H264Dec_GetMemSize(&param);
  nqmvr::AlignedBuffer block;
  if (param.memSize == 0 || !block.reset(param.memSize)) return -1;
  param.memory = block.data();
  nqmvr::H264DecContext* ctx = nqmvr::H264Dec_Create(&param);
  if (!ctx) return -1;
  const size_t s = size_t(stream.width) * stream.height;
  nqmvr::AlignedBuffer pictures;
  if (!pictures.reset(3 * (s * 3 / 2))) return -1;
  // The decoder works on the group bytes in place: give it fresh copies.
  std::vector<std::vector<uint8_t>> groups;
  for (const auto& g : stream.groups) groups.push_back(g.records);
  const Clock::time_point start = Clock::now();
  for (size_t i = 0; i < groups.size(); ++i) {
    const int n =
        nqmvr::H264Dec_DecodeGroupToBuffer(ctx, groups[i].data(), uint32_t(groups[i].size()),
                                           stream.groups[i].groupMode, pictures.data());
    if (n != int(stream.groups[i].bFrames + 1)) return -1;
  }
  const double t = SecondsSince(start);
  nqmvr::H264Dec_Destroy(ctx);
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  bool portable = false;
  if (argc > 1 && std::string(argv[1]) == "--portable") {
    portable = true;
    --argc;
    ++argv;
  }
  if (argc < 2) {
    std::fprintf(stderr, "usage: h264v-bench [--portable] STREAM.264 [RUNS]\n");
    return 2;
  }
  if (portable) nqmvr::ForceCpuFeatures(0);
  const std::string path = argv[1];
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  const std::vector<uint8_t> data = nqmvr::test::ReadWholeFile(path);
  nqmvr::test::VariantStream stream;
  std::string error;
  if (data.empty() || !nqmvr::test::ConvertToVariant(data.data(), data.size(), &stream, &error)) {
    std::fprintf(stderr, "h264v-bench: %s: %s\n", path.c_str(),
                 data.empty() ? "cannot read" : error.c_str());
    return 1;
  }
  const double ours = nqmvr::tools::BestSeconds(runs, [&] { return DecodeOnce(stream); });
  if (ours < 0) {
    std::fprintf(stderr, "h264v-bench: decoder B failed on %s\n", path.c_str());
    return 1;
  }
  const double theirs = nqmvr::tools::BestFfmpegSeconds(path, runs);
  if (theirs < 0) {
    std::fprintf(stderr, "h264v-bench: ffmpeg failed\n");
    return 1;
  }
  std::printf("%ux%u, %u pictures\n", stream.width, stream.height, stream.pictures);
  std::printf("%-34s %8.1f ms (%.1f pictures/s)\n",
              portable ? "decoder B, portable forms:" : "decoder B, SIMD forms:", 1e3 * ours,
              stream.pictures / ours);
  std::printf("%-34s %8.1f ms (%.1f pictures/s)\n", "ffmpeg -threads 1 -cpuflags 0:", 1e3 * theirs,
              stream.pictures / theirs);
  std::printf("%-34s %8.2f\n", "ratio (decoder B / ffmpeg):", ours / theirs);
  return 0;
}
