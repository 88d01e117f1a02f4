// The global lock is handed over in arrival order, whatever the scheduler
// does: threads queued one after another while the lock is held take it in
// the order they came.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/global_lock.h"

namespace nqmvr::platform {
namespace {

bool WaitForWaiters(uint64_t n) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (GlobalLockWaiters() != n) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

TEST(GlobalLockOrder, QueuedThreadsTakeTheLockInArrivalOrder) {
  constexpr int kThreads = 8;
  for (int round = 0; round < 3; ++round) {
    std::vector<int> order;
    std::mutex orderMutex;
    std::vector<std::thread> threads;
    EnterGlobalLock();
    EnterGlobalLock();  // the owner may enter again without queueing
    ASSERT_EQ(GlobalLockWaiters(), 0u);
    LeaveGlobalLock();
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        GlobalLockGuard guard;
        std::lock_guard<std::mutex> g(orderMutex);
        order.push_back(t);
      });
      ASSERT_TRUE(WaitForWaiters(uint64_t(t) + 1)) << "thread " << t << " never queued";
    }
    LeaveGlobalLock();
    for (auto& th : threads) th.join();
    std::vector<int> expected;
    for (int t = 0; t < kThreads; ++t) expected.push_back(t);
    EXPECT_EQ(order, expected);
    EXPECT_EQ(GlobalLockWaiters(), 0u);
  }
}

}  // namespace
}  // namespace nqmvr::platform
