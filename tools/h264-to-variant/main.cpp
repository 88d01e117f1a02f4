// h264-to-variant: turns an x264 stream into decoder B's syntax "90" groups.
//
//   h264-to-variant IN.264 [--standard OUT.264] [--groups OUT] [--es OUT.264] [--flags N] [--lf-idc N]
//
// --standard writes the rewritten slices behind an SPS and a PPS that state
// the variant's fixed values: a standard decoder gives the same pictures
// for it as for IN.264, which checks the rewriting on its own.
// --groups writes the groups, each as its group mode and byte count (two
// little-endian u32) followed by its frame records.
// --es writes the rewritten slices as a bare elementary stream that the
// elementary-stream parser reads (4-byte start codes, an SPS it accepts,
// parameter sets at every IDR picture, a final end-of-stream unit).
// --flags and --lf-idc set the encoder flags (default 0x15) and loop-filter
// mode (default 2) of every frame header, for streams of our own.
// Prints the picture size and the group modes; exits 1 on a stream outside
// the variant's subset.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "shared/file_bytes.h"
#include "support/h264_variant_converter.h"
#include "support/variant_es_stream.h"

namespace {

bool WriteFile(const std::string& path, const std::vector<uint8_t>& data) {
  return nqmvr::tools::WriteFileBytes(path.c_str(), data.data(), data.size());
}

}  // namespace

int main(int argc, char** argv) {
  const char* input = nullptr;
  std::string standard, groups, es;
  nqmvr::test::VariantOptions options;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--standard") && i + 1 < argc) {
      standard = argv[++i];
    } else if (!std::strcmp(argv[i], "--groups") && i + 1 < argc) {
      groups = argv[++i];
    } else if (!std::strcmp(argv[i], "--es") && i + 1 < argc) {
      es = argv[++i];
    } else if (!std::strcmp(argv[i], "--flags") && i + 1 < argc) {
      options.encoderFlags = uint32_t(std::strtoul(argv[++i], nullptr, 0));
    } else if (!std::strcmp(argv[i], "--lf-idc") && i + 1 < argc) {
      options.lfIdc = int8_t(std::strtol(argv[++i], nullptr, 0));
    } else if (!input && argv[i][0] != '-') {
      input = argv[i];
    } else {
      input = nullptr;
      break;
    }
  }
  if (!input) {
    std::fprintf(stderr,
                 "usage: h264-to-variant IN.264 [--standard OUT.264] [--groups OUT] [--es OUT.264] [--flags N]"
                 " [--lf-idc N]\n");
    return 2;
  }
  std::vector<uint8_t> data;
  if (!nqmvr::tools::ReadFileBytes(input, data)) {
    std::fprintf(stderr, "h264-to-variant: cannot read %s: %s\n", input, std::strerror(errno));
    return 2;
  }
  nqmvr::test::VariantStream stream;
  std::string error;
  if (!nqmvr::test::ConvertToVariant(data.data(), data.size(), &stream, &error, options)) {
    std::fprintf(stderr, "h264-to-variant: %s: %s\n", input, error.c_str());
    return 1;
  }
  if (!standard.empty() && !WriteFile(standard, stream.standardForm)) {
    std::fprintf(stderr, "h264-to-variant: cannot write %s\n", standard.c_str());
    return 2;
  }
  if (!es.empty() && !WriteFile(es, nqmvr::test::WriteVariantEs(stream))) {
    std::fprintf(stderr, "h264-to-variant: cannot write %s\n", es.c_str());
    return 2;
  }
  if (!groups.empty()) {
    std::vector<uint8_t> out;
    for (const auto& g : stream.groups) {
      uint8_t head[8];
      nqmvr::store_le32(head, g.groupMode);
      nqmvr::store_le32(head + 4, uint32_t(g.records.size()));
      out.insert(out.end(), head, head + 8);
      out.insert(out.end(), g.records.begin(), g.records.end());
    }
    if (!WriteFile(groups, out)) {
      std::fprintf(stderr, "h264-to-variant: cannot write %s\n", groups.c_str());
      return 2;
    }
  }
  std::printf("%ux%u, %u pictures, %zu groups:", stream.width, stream.height, stream.pictures,
              stream.groups.size());
  for (const auto& g : stream.groups) std::printf(" %x", g.groupMode);
  std::printf("\n");
  return 0;
}
