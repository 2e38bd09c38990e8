#include "FaultHook.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>

namespace tavikon::urlcache {

namespace {

std::atomic<long> KillAt{-1};  // -1 until read from the environment
std::atomic<long> Passed{0};

// A forked process reads its own environment and counts from 0.
void ForgetInChild() {
  KillAt = -1;
  Passed = 0;
}

}  // namespace

void FaultPoint() {
  // Every store before this point is made before it: the compiler may not
  // move a write to the mapped index across it.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  static const bool registered = pthread_atfork(nullptr, nullptr, ForgetInChild) == 0;
  (void)registered;
  long at = KillAt.load(std::memory_order_relaxed);
  if (at < 0) {
    const char* text = std::getenv("TAVIKON_URLCACHE_KILL_AT");
    at = text ? std::atol(text) : 0;
    KillAt = at;
  }
  if (at > 0 && ++Passed == at) kill(getpid(), SIGKILL);
}

}  // namespace tavikon::urlcache
