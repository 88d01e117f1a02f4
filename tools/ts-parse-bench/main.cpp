// ts-parse-bench: the transport-stream parser alone over a file, with
// adapters that only count what they are handed.
//
//   ts-parse-bench FILE CHUNK [ROUNDS]
//
// Feeds FILE in pieces of CHUNK bytes (video format 1, MPEG audio), takes
// every hand-over after each piece, and prints the frames handed over and
// the best speed of ROUNDS runs (default 3) in MB/s.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "common/bytes.h"
#include "demux/ts_stream_parser.h"
#include "support/counting_adapters.h"
#include "support/file_bytes.h"

using namespace nqmvr;

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: ts-parse-bench FILE CHUNK [ROUNDS]\n");
    return 2;
  }
  const std::vector<uint8_t> s = nqmvr::test::ReadWholeFile(argv[1]);
  const size_t chunk = std::strtoul(argv[2], nullptr, 0);
  const int rounds = argc > 3 ? std::atoi(argv[3]) : 3;
  if (s.empty() || chunk == 0 || chunk > 0xFFFFFFFFu) {
    std::fprintf(stderr, "ts-parse-bench: no input or a bad chunk size\n");
    return 2;
  }
  uint8_t header[kMediaFileHeaderSize] = {};
  store_le32(header, MAGIC_QZVR);
  store_le16(header + HEADER_SYSTEM_FORMAT, SYSTEM_TRANSPORT);
  store_le16(header + HEADER_VIDEO_FORMAT, VIDEO_H264_VARIANT);
  store_le16(header + HEADER_AUDIO_FORMAT, AUDIO_MPEG);
  double best = 0;
  test::CountingVideoDecoder video;
  test::CountingAudioDecoder audio;
  for (int r = 0; r < rounds; ++r) {
    video = {};
    audio = {};
    TsStreamParser parser;
    if (parser.SetBufferSize(0) != NQ_OK || parser.SetHeader(header) != NQ_OK ||
        parser.SetDecoders(&video, &audio) != NQ_OK) {
      std::fprintf(stderr, "ts-parse-bench: parser set-up failed\n");
      return 1;
    }
    const auto start = std::chrono::steady_clock::now();
    int32_t kind;
    for (size_t off = 0; off < s.size();) {
      const size_t n = std::min(chunk, s.size() - off);
      if (parser.InputData(s.data() + off, uint32_t(n)) == NQ_OK) off += n;
      while (parser.GetNextFrame(&kind) == NQ_OK) {
      }
    }
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double mbps = double(s.size()) / 1e6 / secs;
    if (mbps > best) best = mbps;
  }
  std::printf("%zu bytes in pieces of %zu: %llu video groups, %llu audio blocks, best %.0f MB/s\n",
              s.size(), chunk, static_cast<unsigned long long>(video.handOvers),
              static_cast<unsigned long long>(audio.handOvers), best);
  return 0;
}
