// The global lock is a ticket lock over a critical section: each caller
// draws a number on arrival and the lock is handed over in that order, so a
// thread that loops on its handle queues behind the threads already waiting
// (a critical section alone lets it take the lock again at once). The owner
// may enter again. The DLL entry creates the state at process attach and
// deletes it at detach; a static build (the tests) creates it on first use,
// which the language makes thread-safe.
#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0600  // condition variables
#endif
#include <windows.h>

#include <cstdint>

#include "platform/global_lock.h"

namespace nqmvr::platform {
namespace {
struct TicketLock {
  CRITICAL_SECTION cs;
  CONDITION_VARIABLE turn;
  uint64_t nextTicket = 0;  // drawn on arrival
  uint64_t serving = 0;     // the ticket that holds the lock
  DWORD owner = 0;          // thread id of the holder, 0 when free
  uint32_t depth = 0;
  TicketLock() {
    InitializeCriticalSection(&cs);
    InitializeConditionVariable(&turn);
  }
};
// Never destroyed by a static destructor: detach deletes it explicitly.
TicketLock& Lock() {
  static TicketLock* lock = new TicketLock();
  return *lock;
}
}  // namespace

void EnterGlobalLock() {
  TicketLock& l = Lock();
  EnterCriticalSection(&l.cs);
  const DWORD self = GetCurrentThreadId();
  if (l.depth > 0 && l.owner == self) {
    ++l.depth;
    LeaveCriticalSection(&l.cs);
    return;
  }
  const uint64_t ticket = l.nextTicket++;
  while (ticket != l.serving) SleepConditionVariableCS(&l.turn, &l.cs, INFINITE);
  l.owner = self;
  l.depth = 1;
  LeaveCriticalSection(&l.cs);
}

void LeaveGlobalLock() {
  TicketLock& l = Lock();
  EnterCriticalSection(&l.cs);
  if (--l.depth == 0) {
    l.owner = 0;
    ++l.serving;
    WakeAllConditionVariable(&l.turn);
  }
  LeaveCriticalSection(&l.cs);
}

uint64_t GlobalLockWaiters() {
  TicketLock& l = Lock();
  EnterCriticalSection(&l.cs);
  const uint64_t waiting = l.nextTicket - l.serving - (l.depth > 0 ? 1 : 0);
  LeaveCriticalSection(&l.cs);
  return waiting;
}

void AttachGlobalLock() { Lock(); }
void DetachGlobalLock() { DeleteCriticalSection(&Lock().cs); }

}  // namespace nqmvr::platform
