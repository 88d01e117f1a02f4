// The library writes nothing on the process's standard output or standard
// error: the decoders' messages reach the diagnostics sink only.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "nqmvr.h"
#include "support/diagnostics_capture.h"

namespace nqmvr::test {
namespace {

std::vector<uint8_t> ReadSample(const char* name) {
  std::ifstream f(std::string(NQMVR_TEST_DATA_DIR) + "/../../examples/" + name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// The bundled sample with every 97th stream byte inverted: groups are
// lost and the decoders meet damaged slices and report them.
std::vector<uint8_t> Damaged(std::vector<uint8_t> s) {
  for (size_t i = NQ_MVR_HEADER_SIZE + 200; i < s.size(); i += 97) s[i] ^= 0xFF;
  return s;
}

// Decodes the whole stream through the exports; answers the frames out.
int DecodeAll(const std::vector<uint8_t>& s) {
  NQ_MVR_Handle* h = nullptr;
  if (s.size() < NQ_MVR_HEADER_SIZE || !NQ_MVR_CreateHandle(s.data(), 0, 0, &h)) return -1;
  int frames = 0;
  for (size_t at = NQ_MVR_HEADER_SIZE; at < s.size(); at += 4096) {
    const size_t n = std::min<size_t>(4096, s.size() - at);
    NQ_MVR_InputData(h, s.data() + at, uint32_t(n));
    DecodedFrame f{};
    while (NQ_MVR_GetOneFrame(h, &f)) ++frames;
  }
  NQ_MVR_DestroyHandle(h);
  return frames;
}

TEST(LibrarySilence, DecoderMessagesReachOnlyTheDiagnosticsSink) {
  const std::vector<uint8_t> sample = ReadSample("sample-h264-g711.nqm");
  ASSERT_GT(sample.size(), 1000u);
  for (const auto& stream : {sample, Damaged(sample)}) {
    std::string sunk;
    {
      DiagnosticsCapture capture;
      EXPECT_GT(DecodeAll(stream), 0);
      sunk = capture.Text();
    }
    EXPECT_FALSE(sunk.empty()) << "the decoders report something for this stream";

    // The same stream with the sink at its default and NQMVR_LOG unset.
#ifdef _WIN32
    _putenv("NQMVR_LOG=");
#else
    unsetenv("NQMVR_LOG");
#endif
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_GT(DecodeAll(stream), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "");
  }
}

TEST(LibrarySilence, FormattedMessagesKeepTheirBytes) {
  DiagnosticsCapture capture;
  platform::DiagnosticPrintf("%s %d\n", "width =", 352);
  platform::DiagnosticMessage("\xb4\xed\xce\xf3 5\n");  // GBK bytes pass unchanged
  EXPECT_EQ(capture.Text(), "width = 352\n\xb4\xed\xce\xf3 5\n");
}

}  // namespace
}  // namespace nqmvr::test
