// Running the JPEG decoder in tests: one call with a fresh context block,
// the output buffer pre-filled so that untouched bytes show, and standard
// diagnostics sink captured.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "codec/jpeg/djpeg.h"
#include "common/aligned_buffer.h"
#include "support/diagnostics_capture.h"

namespace nqmvr::test {

inline constexpr uint8_t kUntouched = 0xA5;

struct DecodeRun {
  int32_t result = 0;
  std::string printed;
  std::vector<uint8_t> output;
};

inline DecodeRun RunDjpeg(const std::vector<uint8_t>& input, uint16_t displayWidth,
                          uint16_t displayHeight, size_t capacity) {
  DjpegMem mem;
  DJPEG_GetMemSize(&mem);
  AlignedBuffer block(mem.size);
  std::fill(block.data(), block.data() + block.size(), uint8_t(0x5A));  // stale context
  mem.memory = block.data();
  DjpegContext* ctx = nullptr;
  EXPECT_EQ(DJPEG_Create(&mem, &ctx), DJPEG_OK);

  DecodeRun run;
  run.output.assign(capacity, kUntouched);
  DjpegIo io;
  io.input = input.data();
  io.inputLength = int32_t(input.size());
  io.output = run.output.data();
  io.outputCapacity = uint32_t(capacity);
  io.displayWidth = displayWidth;
  io.displayHeight = displayHeight;
  DiagnosticsCapture capture;
  run.result = DJPEG_Decode(ctx, &io);
  run.printed = capture.Text();
  return run;
}

inline std::vector<uint8_t> ReadJpegFixture(const std::string& name) {
  std::ifstream f(std::string(NQMVR_TEST_DATA_DIR) + "/jpeg/" + name, std::ios::binary);
  EXPECT_TRUE(f.good()) << name;
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// A file as the decoder wants it: followed by the 128 bytes it never reads
// markers from.
inline std::vector<uint8_t> WithMargin(std::vector<uint8_t> bytes) {
  bytes.resize(bytes.size() + 128, 0);
  return bytes;
}

}  // namespace nqmvr::test
