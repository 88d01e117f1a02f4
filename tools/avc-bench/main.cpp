// avc-bench: decode speed of decoder A against ffmpeg on the same stream.
//
//   avc-bench [--fields] STREAM.264 [RUNS]
//   avc-bench --groups OUT STREAM.264
//
// Cuts the x264 stream into groups and decodes them all with decoder A, every
// picture (B pictures deblocked), and runs `ffmpeg -threads 1 -cpuflags 0`
// on the same stream; each side takes the best of RUNS runs (default 3). Prints
// both times and their ratio (decoder A / ffmpeg). --fields takes a stream
// of field pairs (tools/avc-field-splice), each pair one record. --groups instead writes
// the stream's groups as a packet-group stream file of video format 0x100,
// for timing the whole process (nqmvr-decode).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "codec/h264/avc_decoder.h"
#include "common/aligned_buffer.h"
#include "shared/bench_clock.h"
#include "support/avc_test_stream.h"
#include "support/file_bytes.h"

namespace {

using Clock = nqmvr::tools::BenchClock;
using nqmvr::tools::SecondsSince;

// One decode of every group; the seconds spent, or a negative value when a
// group fails.
double DecodeOnce(const nqmvr::test::AvcStream& stream, bool fields) {
  nqmvr::H264DecParam param{};
  param.width = stream.width;
  param.height = fields ? 2 * stream.height : stream.height;  // the SPS gives field rows
  param.interlaced = fields;
  param.deblockB = 1;
  nqmvr::AVC_GetMemSize(&param);
  nqmvr::AlignedBuffer block, pictures;
  if (param.memSize == 0 || !block.reset(param.memSize)) return -1;
  param.memory = block.data();
  nqmvr::AvcContext* ctx = nqmvr::AVC_Create(&param);
  if (!ctx) return -1;
  nqmvr::AVC_SetBDecodeNum(ctx, 2);
  if (!pictures.reset(size_t(param.width) * param.height * 9 / 2)) return -1;
  // The decoder unescapes the slices in place: give it fresh copies.
  std::vector<std::vector<uint8_t>> groups;
  std::vector<uint32_t> modes;
  std::vector<int> counts;
  if (fields) {
    for (size_t k = 0; k + 1 < stream.pictures.size(); k += 2) {
      groups.push_back(nqmvr::test::AvcFieldRecord(stream.pictures[k], stream.pictures[k + 1]));
      modes.push_back(stream.pictures[k].type == 'I' ? nqmvr::GROUP_MODE_KEY
                                                     : nqmvr::GROUP_MODE_ANCHOR);
      counts.push_back(1);
    }
  } else {
    for (const auto& g : stream.groups) {
      groups.push_back(g.records);
      modes.push_back(g.groupMode);
      counts.push_back(int(g.bFrames) + 1);
    }
  }
  const Clock::time_point start = Clock::now();
  for (size_t i = 0; i < groups.size(); ++i)
    if (nqmvr::AVC_DecodeGroupToBuffer(ctx, groups[i].data(), uint32_t(groups[i].size()), modes[i],
                                       pictures.data()) != counts[i])
      return -1;
  const double t = SecondsSince(start);
  nqmvr::AVC_Destroy(ctx);
  return t;
}

// The groups as a packet-group stream file.
bool WriteGroups(const nqmvr::test::AvcStream& s, const std::string& path) {
  using namespace nqmvr;
  test::GroupStreamWriter w(
      test::NewMediaHeader{.systemFormat = SYSTEM_GROUP, .videoFormat = VIDEO_H264});
  test::AddAvcGroups(w, s);
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(w.bytes().data()), std::streamsize(w.bytes().size()));
  return bool(out);
}

}  // namespace

int main(int argc, char** argv) {
  std::string groupsOut;
  bool fields = false;
  if (argc > 1 && std::string(argv[1]) == "--fields") {
    fields = true;
    --argc;
    ++argv;
  }
  if (argc > 2 && std::string(argv[1]) == "--groups") {
    groupsOut = argv[2];
    argc -= 2;
    argv += 2;
  }
  if (argc < 2) {
    std::fprintf(stderr, "usage: avc-bench [--fields] STREAM.264 [RUNS] | avc-bench --groups OUT STREAM.264\n");
    return 2;
  }
  const std::string path = argv[1];
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  const std::vector<uint8_t> data = nqmvr::test::ReadWholeFile(path);
  nqmvr::test::AvcStream stream;
  std::string error;
  if (data.empty() || !nqmvr::test::MakeAvcStream(data.data(), data.size(), &stream, &error)) {
    std::fprintf(stderr, "avc-bench: %s: %s\n", path.c_str(),
                 data.empty() ? "cannot read" : error.c_str());
    return 1;
  }
  if (!groupsOut.empty()) return WriteGroups(stream, groupsOut) ? 0 : 1;
  const double ours = nqmvr::tools::BestSeconds(runs, [&] { return DecodeOnce(stream, fields); });
  if (ours < 0) {
    std::fprintf(stderr, "avc-bench: decoder A failed on %s\n", path.c_str());
    return 1;
  }
  const double theirs = nqmvr::tools::BestFfmpegSeconds(path, runs);
  if (theirs < 0) {
    std::fprintf(stderr, "avc-bench: ffmpeg failed\n");
    return 1;
  }
  if (fields)
    std::printf("%ux%u, %zu field pairs\n", stream.width, 2 * stream.height,
                stream.pictures.size() / 2);
  else
    std::printf("%ux%u, %zu pictures\n", stream.width, stream.height, stream.pictures.size());
  std::printf("%-34s %8.1f ms\n", "decoder A, the processor's forms:", 1e3 * ours);
  std::printf("%-34s %8.1f ms\n", "ffmpeg -threads 1 -cpuflags 0:", 1e3 * theirs);
  std::printf("%-34s %8.2f\n", "ratio (decoder A / ffmpeg):", ours / theirs);
  return 0;
}
