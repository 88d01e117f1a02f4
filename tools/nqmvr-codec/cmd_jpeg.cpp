// nqmvr-codec jpeg IN.jpg OUT.yuv: one picture through the JPEG decoder's
// own API; OUT holds the planes Y, Cr, Cb of the coded size. Pictures up to
// kMaxSide samples a side are taken, more than any container of the library
// carries.
#include <cstdio>
#include <memory>
#include <new>
#include <vector>

#include "codec/jpeg/djpeg.h"
#include "codec_command.h"
#include "common/aligned_buffer.h"
#include "shared/file_bytes.h"
#include "shared/jpeg_coded_size.h"

namespace {

using namespace nqmvr;

constexpr uint32_t kMaxSide = 4096;

int RunJpeg(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: nqmvr-codec jpeg IN.jpg OUT.yuv\n");
    return 2;
  }
  // The decoder never looks at the last 128 input bytes for markers: the
  // file is padded by that much.
  constexpr size_t kMargin = 128;
  std::vector<uint8_t> input;
  if (!tools::ReadFileBytes(argv[1], input, kMargin)) {
    std::fprintf(stderr, "nqmvr-codec jpeg: cannot read %s\n", argv[1]);
    return 1;
  }
  uint32_t width = 0, height = 0;
  if (!tools::FindJpegCodedSize(input.data(), input.size(), &width, &height)) {
    std::fprintf(stderr, "nqmvr-codec jpeg: no frame header in %s\n", argv[1]);
    return 1;
  }
  input.resize(input.size() + kMargin, 0);

  DjpegMem mem;
  DJPEG_GetMemSize(&mem);
  AlignedBuffer block(mem.size);
  mem.memory = block.data();
  DjpegContext* ctx = nullptr;
  if (block.empty() || DJPEG_Create(&mem, &ctx) != DJPEG_OK) {
    std::fprintf(stderr, "nqmvr-codec jpeg: cannot create the decoder\n");
    return 1;
  }
  DjpegIo io;
  io.input = input.data();
  io.inputLength = int32_t(input.size());
  io.displayWidth = uint16_t(width);
  io.displayHeight = uint16_t(height);
  // The headers first, with no room for samples: the decoder reads every
  // marker up to the scan and refuses a picture it cannot decode before it
  // looks at the output's size. Memory for the picture is taken only then.
  uint8_t none = 0;
  io.output = &none;
  io.outputCapacity = 0;
  int32_t r = DJPEG_Decode(ctx, &io);
  if (r != DJPEG_ERR_BUFFER) {
    std::fprintf(stderr, "nqmvr-codec jpeg: the decoder refuses the headers of %s (%ux%u, answer 0x%08x)\n",
                 argv[1], unsigned(width), unsigned(height), unsigned(r));
    return 1;
  }
  if (width > kMaxSide || height > kMaxSide) {
    std::fprintf(stderr, "nqmvr-codec jpeg: %ux%u is larger than the %ux%u pictures this tool takes\n",
                 unsigned(width), unsigned(height), unsigned(kMaxSide), unsigned(kMaxSide));
    return 1;
  }
  // Left uninitialised: the decoder writes every byte of the coded size.
  const size_t pictureBytes = size_t(width) * height * 3 / 2;
  std::unique_ptr<uint8_t[]> output(new (std::nothrow) uint8_t[pictureBytes]);
  if (!output) {
    std::fprintf(stderr, "nqmvr-codec jpeg: out of memory\n");
    return 1;
  }
  io.output = output.get();
  io.outputCapacity = uint32_t(pictureBytes);
  r = DJPEG_Decode(ctx, &io);
  if (r != DJPEG_OK) {
    std::fprintf(stderr, "nqmvr-codec jpeg: decode failed (0x%08x)\n", unsigned(r));
    return 1;
  }
  if (!tools::WriteFileBytes(argv[2], output.get(), pictureBytes)) {
    std::fprintf(stderr, "nqmvr-codec jpeg: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}

}  // namespace

NQMVR_CODEC_COMMAND(jpeg, "jpeg", "IN.jpg OUT.yuv", RunJpeg);
