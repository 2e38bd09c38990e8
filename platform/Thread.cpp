#include "platform/Thread.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <thread>

namespace tavikon {
namespace {

// Linux threads of ordinary programs share one scheduling class; their
// priority is their nice value. Raising it needs privileges the program does
// not have, in which case the thread runs at the normal priority.
int NiceValue(TThreadPriority priority) {
  switch (priority) {
    case TThreadPriority::Idle: return 19;
    case TThreadPriority::Lowest: return 10;
    case TThreadPriority::Lower: return 5;
    case TThreadPriority::Normal: return 0;
    case TThreadPriority::Higher: return -5;
    case TThreadPriority::Highest: return -10;
    case TThreadPriority::TimeCritical: return -20;
  }
  return 0;
}

}  // namespace

void TThread::Terminate() { FCall.Close(); }

void TThread::Resume(TThreadPriority priority, const char* name) {
  std::thread thread([this, priority] { Body(priority); });
  pthread_setname_np(thread.native_handle(), name);
  FHandle = static_cast<TThreadHandle>(thread.native_handle());
  thread.detach();
}

void TThread::Body(TThreadPriority priority) {
  if (int nice = NiceValue(priority)) setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), nice);
  try {
    Execute();
  } catch (const std::exception& e) {
    // Nobody waits for the thread's result; a failed body ends it like a
    // finished one.
    std::fprintf(stderr, "thread ended by an error: %s\n", e.what());
  }
  delete this;
}

}  // namespace tavikon
