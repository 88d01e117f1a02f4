// nqmvr-codec g7221 RATE IN OUT: decodes a bare G.722.1 file (frames back to
// back, 16-bit little-endian words) to 16-bit little-endian PCM.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "codec/audio/g7221/g7221_decoder.h"
#include "codec_command.h"
#include "shared/file_bytes.h"

namespace {

int RunG7221(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: nqmvr-codec g7221 RATE IN OUT\n");
    return 2;
  }
  int32_t rate = int32_t(std::strtol(argv[1], nullptr, 10));
  nqmvr::G7221DecState* state = nqmvr::G7221_Create(rate);
  if (!state) {
    std::fprintf(stderr, "g7221: unsupported bit rate %s (16000, 24000 or 32000)\n", argv[1]);
    return 1;
  }
  std::vector<uint8_t> in;
  if (!nqmvr::tools::ReadFileBytes(argv[2], in)) {
    std::fprintf(stderr, "g7221: cannot read %s\n", argv[2]);
    nqmvr::G7221_Destroy(state);
    return 1;
  }
  size_t callBytes = size_t(4) * state->wordsPerFrame;
  size_t calls = in.size() / callBytes;
  if (in.size() % callBytes != 0)
    std::fprintf(stderr, "g7221: ignoring %zu trailing bytes\n", in.size() % callBytes);

  std::vector<uint8_t> out(calls * nqmvr::G7221_SAMPLES_PER_CALL * 2);
  int16_t pcm[nqmvr::G7221_SAMPLES_PER_CALL];
  for (size_t c = 0; c < calls; c++) {
    nqmvr::G7221_Decode(state, in.data() + c * callBytes, pcm);
    uint8_t* o = out.data() + c * sizeof pcm;
    for (int i = 0; i < nqmvr::G7221_SAMPLES_PER_CALL; i++) {
      o[2 * i] = uint8_t(uint16_t(pcm[i]));
      o[2 * i + 1] = uint8_t(uint16_t(pcm[i]) >> 8);
    }
  }
  nqmvr::G7221_Destroy(state);

  // An input shorter than one frame gives an empty output (and no buffer).
  if (!nqmvr::tools::WriteFileBytes(argv[3], out.data(), out.size())) {
    std::fprintf(stderr, "g7221: cannot write %s\n", argv[3]);
    return 1;
  }
  return 0;
}

}  // namespace

NQMVR_CODEC_COMMAND(g7221, "g7221", "RATE IN OUT", RunG7221);
