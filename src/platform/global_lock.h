// The one process-wide lock that every exported function holds while it runs.
#pragma once
#include <cstdint>

namespace nqmvr::platform {

void EnterGlobalLock();
void LeaveGlobalLock();

// Threads that have drawn a ticket and wait for their turn (for tests that
// check the hand-over order).
uint64_t GlobalLockWaiters();

// Holds the global lock for the lifetime of the object.
class GlobalLockGuard {
 public:
  GlobalLockGuard() { EnterGlobalLock(); }
  ~GlobalLockGuard() { LeaveGlobalLock(); }
  GlobalLockGuard(const GlobalLockGuard&) = delete;
  GlobalLockGuard& operator=(const GlobalLockGuard&) = delete;
};

}  // namespace nqmvr::platform
