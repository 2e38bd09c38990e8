#include "FaultHook.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>

namespace tavikon::urlcache {

namespace {

long KillAt() {
  static const long at = [] {
    const char* text = std::getenv("TAVIKON_URLCACHE_KILL_AT");
    return text ? std::atol(text) : 0L;
  }();
  return at;
}

std::atomic<long> Passed{0};

}  // namespace

void FaultPoint() {
  // Every store before this point is made before it: the compiler may not
  // move a write to the mapped index across it.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  long at = KillAt();
  if (at > 0 && ++Passed == at) kill(getpid(), SIGKILL);
}

}  // namespace tavikon::urlcache
