#pragma once
// A worker thread that frees itself when its body ends, the only kind the
// program uses. Its body asks the user-interface thread to run routines
// (Synchronize) and watches its Terminated flag.

#include <cstdint>
#include <functional>

#include "platform/MainLoopCall.h"

namespace tavikon {

enum class TThreadPriority { Idle, Lowest, Lower, Normal, Higher, Highest, TimeCritical };

// The system's handle of a thread; INVALID_THREAD_HANDLE when there is none.
using TThreadHandle = intptr_t;
inline constexpr TThreadHandle INVALID_THREAD_HANDLE = -1;

class TThread {
 public:
  TThread(const TThread&) = delete;
  TThread& operator=(const TThread&) = delete;

  // Sets the Terminated flag and withdraws a Synchronize request that waits
  // to be served, so the thread ends without the main loop's help. Never
  // waits. From then on the thread may end and free itself at any moment:
  // the caller must drop its reference and not touch it again.
  void Terminate();
  bool Terminated() const { return FCall.Closed(); }

  TThreadHandle Handle() const { return FHandle; }

 protected:
  TThread() = default;
  virtual ~TThread() = default;

  // Starts the body with the given priority; called once, when the derived
  // object is complete, so the body never sees it half-built. The name (at
  // most 15 bytes) is what the system's thread lists show.
  void Resume(TThreadPriority priority, const char* name);

  // The thread's body. When it returns the thread frees itself.
  virtual void Execute() = 0;

  // Has the user-interface thread run `method` between its other events and
  // returns once it has run, or without running it once Terminate was called.
  void Synchronize(const std::function<void()>& method) { FCall.Run(method); }

 private:
  void Body(TThreadPriority priority);

  TMainLoopCall FCall;
  TThreadHandle FHandle = INVALID_THREAD_HANDLE;
};

}  // namespace tavikon
