// nqmvr-codec mpa IN OUT.pcm: the MPADEC API over a bare MPEG audio file,
// writing interleaved signed 16-bit little-endian PCM.
#include <cstdio>
#include <vector>

#include "codec/audio/mpa/mpadec.h"
#include "codec_command.h"
#include "common/aligned_buffer.h"
#include "shared/file_bytes.h"

namespace {

int RunMpa(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: nqmvr-codec mpa IN OUT.pcm\n");
    return 2;
  }
  std::vector<uint8_t> data;
  if (!nqmvr::tools::ReadFileBytes(argv[1], data)) {
    std::fprintf(stderr, "cannot open %s\n", argv[1]);
    return 1;
  }

  nqmvr::MpadecParam param{};
  if (nqmvr::MPADEC_GetStreamInfo(&param, data.data(), uint32_t(data.size())) != nqmvr::MPADEC_OK) {
    std::fprintf(stderr, "no MPEG audio header in %s\n", argv[1]);
    return 1;
  }
  // Room for the largest frame at this sample rate, whatever the bit rate
  // of later (VBR) frames.
  param.bitRateKbps = 384;
  param.outputSize = int32_t(nqmvr::MPADEC_MAX_FRAME_PCM_BYTES);
  if (nqmvr::MPADEC_GetMemSize(&param) != nqmvr::MPADEC_OK) {
    std::fprintf(stderr, "unsupported stream\n");
    return 1;
  }
  nqmvr::AlignedBuffer memory(param.memSize);
  param.memory = memory.data();
  nqmvr::MpadecHandle handle = nullptr;
  if (!memory.data() || nqmvr::MPADEC_Create(&param, &handle) != nqmvr::MPADEC_OK) {
    std::fprintf(stderr, "cannot create the decoder\n");
    return 1;
  }
  std::FILE* out = std::fopen(argv[2], "wb");
  if (!out) {
    std::fprintf(stderr, "cannot create %s\n", argv[2]);
    return 1;
  }
  std::vector<uint8_t> pcm(nqmvr::MPADEC_MAX_FRAME_PCM_BYTES);
  nqmvr::MpadecIo io{};
  io.output = pcm.data();
  auto decode = [&](const uint8_t* p, uint32_t n) {
    io.input = p;
    io.inputLength = n;
    int32_t r = nqmvr::MPADEC_Decode(handle, &io);
    if (io.outputBytes) std::fwrite(pcm.data(), 1, io.outputBytes, out);
    return r;
  };
  // Chunks of a few hundred bytes; after each, take every frame that is
  // complete so the queue never fills.
  const uint32_t kChunk = 512;
  for (size_t off = 0; off < data.size(); off += kChunk) {
    uint32_t n = uint32_t(data.size() - off < kChunk ? data.size() - off : kChunk);
    int32_t r = decode(data.data() + off, n);
    while (r == nqmvr::MPADEC_OK) r = decode(nullptr, 0);
  }
  // The last frames: a header read at the end of the input is decoded at the
  // next call.
  for (int idle = 0; idle < 2;) idle = decode(nullptr, 0) == nqmvr::MPADEC_OK ? 0 : idle + 1;
  std::fclose(out);
  return 0;
}

}  // namespace

NQMVR_CODEC_COMMAND(mpa, "mpa", "IN OUT.pcm", RunMpa);
