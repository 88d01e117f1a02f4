#include "run_tool.h"

#ifdef _WIN32
#include <process.h>
#define getpid _getpid
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

namespace nqmvr::test {

namespace {

std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

}  // namespace

std::string ReadFileBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(bytes.data(), std::streamsize(bytes.size()));
}

// Test programs run side by side: each process keeps to its own folder,
// removed when the process ends.
struct ProcessScratch {
  std::filesystem::path root =
      std::filesystem::path(::testing::TempDir()) / ("nqmvr_tools_" + std::to_string(getpid()));
  ~ProcessScratch() {
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }
};

std::string ScratchDir(const std::string& name) {
  namespace fs = std::filesystem;
  static ProcessScratch scratch;
  fs::path dir = scratch.root / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir.string();
}

ToolRun RunTool(const std::string& tool, const std::vector<std::string>& args, const std::string& input) {
  static int serial = 0;
  const std::string dir = ScratchDir("run" + std::to_string(serial++));
  std::string cmd = Quote(std::string(NQMVR_BINARY_DIR) + "/tools/" + tool);
  for (const std::string& a : args) cmd += " " + Quote(a);
  cmd += " >" + Quote(dir + "/out") + " 2>" + Quote(dir + "/err") + " <" + Quote(input);
  ToolRun r;
  int w = std::system(cmd.c_str());
#ifdef _WIN32
  r.status = w;
#else
  if (w != -1 && WIFEXITED(w)) r.status = WEXITSTATUS(w);
#endif
  r.out = ReadFileBytes(dir + "/out");
  r.err = ReadFileBytes(dir + "/err");
  return r;
}

}  // namespace nqmvr::test
