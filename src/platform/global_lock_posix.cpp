// The global lock is a ticket lock: each caller draws a number on arrival
// and the lock is handed over in that order. A thread that loops on its
// handle queues behind the threads already waiting instead of taking the
// lock again at once, so every thread waits at most for the calls of those
// ahead of it. The owner may enter again (the lock is recursive). The
// mutex and condition have constant initialisation: ready before any static
// constructor or export can run, and never destroyed.
#include <pthread.h>

#include <cstdint>

#include "platform/global_lock.h"

namespace nqmvr::platform {
namespace {
pthread_mutex_t g_state = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t g_turn = PTHREAD_COND_INITIALIZER;
uint64_t g_nextTicket = 0;  // drawn on arrival
uint64_t g_serving = 0;     // the ticket that holds the lock
bool g_owned = false;
pthread_t g_owner;
uint32_t g_depth = 0;
}  // namespace

void EnterGlobalLock() {
  pthread_mutex_lock(&g_state);
  const pthread_t self = pthread_self();
  if (g_owned && pthread_equal(g_owner, self)) {
    ++g_depth;
    pthread_mutex_unlock(&g_state);
    return;
  }
  const uint64_t ticket = g_nextTicket++;
  while (ticket != g_serving) pthread_cond_wait(&g_turn, &g_state);
  g_owned = true;
  g_owner = self;
  g_depth = 1;
  pthread_mutex_unlock(&g_state);
}

void LeaveGlobalLock() {
  pthread_mutex_lock(&g_state);
  if (--g_depth == 0) {
    g_owned = false;
    ++g_serving;
    pthread_cond_broadcast(&g_turn);
  }
  pthread_mutex_unlock(&g_state);
}

uint64_t GlobalLockWaiters() {
  pthread_mutex_lock(&g_state);
  const uint64_t waiting = g_nextTicket - g_serving - (g_owned ? 1 : 0);
  pthread_mutex_unlock(&g_state);
  return waiting;
}

}  // namespace nqmvr::platform
