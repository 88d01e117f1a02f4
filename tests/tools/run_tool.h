// Runs a command-line tool of the build and collects its exit status and
// what it wrote to standard error.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nqmvr::test {

// Tests that run tools: they go through a POSIX shell, so a Windows build
// skips them.
class ToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef _WIN32
    GTEST_SKIP() << "runs the tools through a POSIX shell";
#endif
  }
};

struct ToolRun {
  int status = -1;   // exit status, -1 when the tool did not exit normally
  std::string err;   // standard error
  std::string out;   // standard output
};

// Runs NQMVR_BINARY_DIR/tools/<tool> with the arguments (each quoted for
// the shell), its standard input read from `input`.
ToolRun RunTool(const std::string& tool, const std::vector<std::string>& args,
                const std::string& input = "/dev/null");

std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);
// A fresh empty directory for one test.
std::string ScratchDir(const std::string& name);

}  // namespace nqmvr::test
