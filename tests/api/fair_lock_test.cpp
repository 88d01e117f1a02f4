// The global lock hands over in arrival order: with eight threads decoding
// eight streams in one process, none waits long for its first picture while
// the others loop on their handles.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "nqmvr.h"

namespace nqmvr {
namespace {

TEST(GlobalLock, EveryThreadGetsItsFirstPictureSoon) {
  std::ifstream f(std::string(NQMVR_TEST_DATA_DIR) + "/../../examples/sample-h264-g711.nqm", std::ios::binary);
  const std::vector<uint8_t> stream((std::istreambuf_iterator<char>(f)), {});
  ASSERT_GT(stream.size(), size_t(NQ_MVR_HEADER_SIZE));

  constexpr int kThreads = 8;
  constexpr size_t kPiece = 512;
  std::atomic<uint64_t> calls{0};  // exported calls of all threads so far
  std::atomic<int> ready{0};
  struct Result {
    uint64_t ownCalls = 0;     // this thread's calls up to its first picture
    uint64_t othersCalls = 0;  // the other threads' calls meanwhile
    bool gotPicture = false;
  };
  std::vector<Result> results(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      Result& r = results[size_t(t)];
      NQ_MVR_Handle* h = nullptr;
      ready++;
      while (ready.load() < kThreads) std::this_thread::yield();
      const uint64_t start = calls.load();
      uint64_t own = 0;
      auto counted = [&](int answer) {
        ++own;
        calls++;
        return answer;
      };
      if (!counted(NQ_MVR_CreateHandle(stream.data(), 0, 0, &h))) return;
      // Two passes: the thread keeps calling after its first picture, as a
      // thread that decodes a stream does.
      for (int pass = 0; pass < 2; ++pass) {
        for (size_t at = NQ_MVR_HEADER_SIZE; at < stream.size(); at += kPiece) {
          const size_t n = std::min(kPiece, stream.size() - at);
          counted(NQ_MVR_InputData(h, stream.data() + at, uint32_t(n)));
          DecodedFrame frame{};
          while (counted(NQ_MVR_GetOneFrame(h, &frame))) {
            if (frame.kind == NQ_MVR_FRAME_VIDEO && !r.gotPicture) {
              r.gotPicture = true;
              r.ownCalls = own;
              r.othersCalls = calls.load() - start - own;
            }
          }
        }
        NQ_MVR_ClearBuffer(h);
      }
      NQ_MVR_DestroyHandle(h);
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) {
    const Result& r = results[size_t(t)];
    ASSERT_TRUE(r.gotPicture) << t;
    // Handed over in arrival order, each other thread makes at most one call
    // per call of this one (plus the one it was in when this one arrived).
    // The counting happens outside the lock, and on a loaded machine a thread
    // can lose the processor between two of its calls while the others go
    // on, so the bound leaves a wide margin: an unfair lock misses it by
    // orders of magnitude (the exact hand-over order is checked on the lock
    // itself).
    EXPECT_LE(r.othersCalls, 8 * (kThreads - 1) * (r.ownCalls + 1))
        << "thread " << t << " made " << r.ownCalls << " calls";
  }
}

}  // namespace
}  // namespace nqmvr
