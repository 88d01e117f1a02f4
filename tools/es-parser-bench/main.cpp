// es-parser-bench: the speed of the elementary-stream parsers alone. The
// input file is repeated to at least 50 MB, fed to the parser in pieces of
// each size asked for, and every frame is taken; the adapter does nothing.
// Prints MB/s per piece size (best of RUNS). H.264 input has its 3-byte
// start codes lengthened to 4 bytes first, the form the parser reads.
//
//   es-parser-bench [--mpeg4] FILE [RUNS] [PIECE...]   (default 3 runs, pieces 1 and 65536)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "demux/h264_es_parser.h"
#include "demux/mpeg4_es_parser.h"
#include "support/counting_adapters.h"
#include "support/file_bytes.h"

namespace {

using namespace nqmvr;

// Seconds to parse `data` in pieces of `piece` bytes; *frames: frames handed over.
double Run(bool mpeg4, const std::vector<uint8_t>& data, size_t piece, uint64_t* frames) {
  std::unique_ptr<EsStreamParser> parser;
  if (mpeg4)
    parser = std::make_unique<Mpeg4EsParser>();
  else
    parser = std::make_unique<H264EsParser>();
  test::CountingVideoDecoder video;
  parser->SetBufferSize(0);
  parser->SetDecoders(&video, nullptr);
  const auto start = std::chrono::steady_clock::now();
  int32_t kind;
  for (size_t at = 0; at < data.size(); at += piece) {
    const uint32_t n = uint32_t(std::min(piece, data.size() - at));
    if (parser->InputData(data.data() + at, n) != NQ_OK) {
      while (parser->GetNextFrame(&kind) == NQ_OK) {
      }
      if (parser->InputData(data.data() + at, n) != NQ_OK) {
        std::fprintf(stderr, "es-parser-bench: the parser refused input at %zu\n", at);
        std::exit(1);
      }
    }
    while (parser->GetNextFrame(&kind) == NQ_OK) {
    }
  }
  const std::chrono::duration<double> t = std::chrono::steady_clock::now() - start;
  *frames = video.handOvers;
  return t.count();
}

// 00 00 01 not behind a zero byte becomes 00 00 00 01.
std::vector<uint8_t> LongStartCodes(const std::vector<uint8_t>& in) {
  std::vector<uint8_t> out;
  out.reserve(in.size() + in.size() / 64);
  for (size_t i = 0; i < in.size(); ++i) {
    if (i + 2 < in.size() && in[i] == 0 && in[i + 1] == 0 && in[i + 2] == 1 && (i == 0 || in[i - 1] != 0))
      out.push_back(0);
    out.push_back(in[i]);
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  int arg = 1;
  bool mpeg4 = false;
  if (arg < argc && !std::strcmp(argv[arg], "--mpeg4")) {
    mpeg4 = true;
    ++arg;
  }
  if (arg >= argc) {
    std::fprintf(stderr, "usage: es-parser-bench [--mpeg4] FILE [RUNS] [PIECE...]\n");
    return 2;
  }
  std::vector<uint8_t> one = nqmvr::test::ReadWholeFile(argv[arg]);
  if (one.empty()) {
    std::fprintf(stderr, "es-parser-bench: cannot read %s\n", argv[arg]);
    return 2;
  }
  ++arg;
  if (!mpeg4) one = LongStartCodes(one);
  const int runs = arg < argc ? std::atoi(argv[arg++]) : 3;
  std::vector<size_t> pieces;
  for (; arg < argc; ++arg) pieces.push_back(size_t(std::strtoul(argv[arg], nullptr, 10)));
  if (pieces.empty()) pieces = {1, 65536};

  std::vector<uint8_t> data;
  while (data.size() < 50u * 1000 * 1000) data.insert(data.end(), one.begin(), one.end());
  for (size_t piece : pieces) {
    if (piece == 0) continue;
    double best = 1e30;
    uint64_t frames = 0;
    for (int r = 0; r < runs; ++r) best = std::min(best, Run(mpeg4, data, piece, &frames));
    std::printf("%s parser, %zu-byte pieces: %.1f MB in %.3f s = %.0f MB/s, %llu frames\n",
                mpeg4 ? "MPEG-4" : "H.264", piece, data.size() / 1e6, best, data.size() / 1e6 / best,
                static_cast<unsigned long long>(frames));
  }
  return 0;
}
