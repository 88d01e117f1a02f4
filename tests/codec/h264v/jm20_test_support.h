// Helpers of the syntax "20" tests: a decoder in its own block, its
// messages, output pictures, and bit strings.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "codec/h264v/h264dec.h"
#include "codec/h264v/h264dec_context.h"
#include "codec/h264v/h264v_log.h"
#include "common/aligned_buffer.h"
#include "h264v_test_support.h"
#include "support/h264v_jm20_writer.h"

namespace nqmvr::h264v::jm20test {

// Collects the decoder's messages while it lives.
using Messages = test::MessageCapture;

// A decoder created in a block of exactly the reported size, with three
// output pictures of its size.
struct Decoder {
  H264DecParam param{};
  AlignedBuffer block;
  AlignedBuffer pictures;
  H264DecContext* ctx = nullptr;

  Decoder(uint32_t width, uint32_t height, uint32_t flags = 0, uint32_t interlaced = 0,
          uint32_t deblockB = 1) {
    param.width = width;
    param.height = height;
    param.deblockB = deblockB;
    param.flags = flags;
    param.interlaced = interlaced;
    Messages quiet;
    H264Dec_GetMemSize(&param);
    if (param.memSize == 0 || !block.reset(param.memSize)) return;
    param.memory = block.data();
    ctx = H264Dec_Create(&param);
    pictures.reset(size_t(width) * height * 3 / 2 * 3);
  }

  // Decodes one group into the three pictures; answers the decoder's result.
  int Decode(std::vector<uint8_t> group, uint32_t mode) {
    return H264Dec_DecodeGroupToBuffer(ctx, group.data(), uint32_t(group.size()), mode, pictures.data());
  }
  // Luma sample (x, y) of output picture k.
  uint8_t Y(int k, int x, int y) const {
    return pictures.data()[size_t(k) * param.width * param.height * 3 / 2 + size_t(y) * param.width + x];
  }
  // Sample of the second chroma plane (the stream's Cr) of picture k.
  uint8_t Cr(int k, int x, int y) const {
    const size_t s = size_t(param.width) * param.height;
    return pictures.data()[size_t(k) * s * 3 / 2 + s + size_t(y) * (param.width / 2) + x];
  }
  // Sample of the first chroma plane (the stream's Cb) of picture k.
  uint8_t Cb(int k, int x, int y) const {
    const size_t s = size_t(param.width) * param.height;
    return pictures.data()[size_t(k) * s * 3 / 2 + s + s / 4 + size_t(y) * (param.width / 2) + x];
  }
};

inline std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// "0101 1" -> bytes (spaces ignored), padded with zero bytes.
inline std::vector<uint8_t> Bits(const std::string& s) {
  std::vector<uint8_t> out(s.size() / 8 + 8, 0);
  size_t n = 0;
  for (char c : s) {
    if (c != '0' && c != '1') continue;
    if (c == '1') out[n / 8] = uint8_t(out[n / 8] | (0x80 >> (n % 8)));
    ++n;
  }
  return out;
}

inline uint32_t BitPosition(const MsbBitReader& br) { return uint32_t(br.pos); }

}  // namespace nqmvr::h264v::jm20test
