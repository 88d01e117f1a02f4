// The platform layer: forced processor features and the level word derived
// from them, and the capture of the diagnostic sinks.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "common/cpu_level.h"
#include "common/debug_trace.h"
#include "platform/trace.h"

namespace nqmvr {
namespace {

TEST(CpuLevel, HighestForcedFeatureDecides) {
  const struct {
    int32_t features;
    uint32_t level;  // 0: nothing written
  } cases[] = {
      {0, 0},
      {CPU_FEATURE_MMX, CPU_LEVEL_MMX},
      {CPU_FEATURE_MMX | CPU_FEATURE_SSE, CPU_LEVEL_SSE},
      {CPU_FEATURE_MMX | CPU_FEATURE_SSE | CPU_FEATURE_SSE2, CPU_LEVEL_SSE2},
      {CPU_FEATURE_SSE2, CPU_LEVEL_SSE2},
  };
  for (const auto& c : cases) {
    ForceCpuFeatures(c.features);
    uint32_t level = 0;
    EXPECT_EQ(GetCpuLevel(-1, &level), uint32_t(c.features));
    EXPECT_EQ(level, c.level) << c.features;
  }
  ForceCpuFeatures(-1);
}

TEST(CpuLevel, RealProbeOnThisMachine) {
  ForceCpuFeatures(-1);
  uint32_t features = CpuFeatures();
#if defined(__x86_64__)
  // Every x86-64 processor has SSE2.
  EXPECT_EQ(features & 7u, 7u);
#endif
  EXPECT_EQ(features & ~7u, 0u);
}

TEST(CpuLevel, LevelWordsStandForTheirFeatures) {
  for (uint32_t level : {CPU_LEVEL_MMX, CPU_LEVEL_SSE, CPU_LEVEL_SSE2}) {
    uint32_t back = 0;
    GetCpuLevel(int32_t(CpuFeaturesOfLevel(level)), &back);
    EXPECT_EQ(back, level);
  }
  EXPECT_EQ(CpuFeaturesOfLevel(0), 0u);
  EXPECT_EQ(CpuFeaturesOfLevel(0x10004), 0u);
  ForceCpuFeatures(0xFF);
  EXPECT_EQ(CpuFeatures(), CPU_FEATURES_ALL);
  ForceCpuFeatures(-1);
}

std::string g_captured;
void Capture(const char* m) { g_captured += m; }

TEST(TraceSinks, DiscardUnlessCaptured) {
  g_captured.clear();
  DebugTrace("Morvane: dropped\n");
  EXPECT_EQ(g_captured, "");
  platform::SetTraceSinkForTesting(Capture);
  DebugTrace("Morvane: Invalid global time!\n");
  platform::SetTraceSinkForTesting(nullptr);
  platform::SetDebuggerSinkForTesting(Capture);
  platform::DebuggerMessage("zoltest: pat!\n");
  platform::SetDebuggerSinkForTesting(nullptr);
  EXPECT_EQ(g_captured, "Morvane: Invalid global time!\nzoltest: pat!\n");
}

// NQMVR_LOG names a file; the decoders' messages are appended to it and
// nothing reaches the process's standard error. The name is read at the
// first message of the process, which this test sends (ctest runs each test
// in a process of its own).
TEST(TraceSinks, DiagnosticsGoToTheFileNqmvrLogNames) {
  const std::string path = testing::TempDir() + "nqmvr_log_test.txt";
  {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("before\n", f);
    std::fclose(f);
  }
#ifdef _WIN32
  _putenv_s("NQMVR_LOG", path.c_str());
#else
  setenv("NQMVR_LOG", path.c_str(), 1);
#endif
  testing::internal::CaptureStderr();
  platform::DiagnosticMessage("width = 352 height = 288\n");
  platform::DiagnosticPrintf("%s %d\n", "frame", 7);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  std::ifstream in(path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "before\nwidth = 352 height = 288\nframe 7\n");
  std::remove(path.c_str());
}

}  // namespace
}  // namespace nqmvr
