#pragma once
// Worker threads have the user-interface thread run routines for them: the
// thread that runs the default GLib main context, the one GTK runs. A worker
// hands over a routine and waits until it has run. The requests of all
// workers are served one at a time, in the order they were made, each from
// the main loop between its other events; they come after input and drawing,
// so a steady stream of them never freezes the window.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace tavikon {

// One worker's way to the main loop. Its state lives in the call itself, so
// a worker can end (and free the call) as soon as it is told to.
class TMainLoopCall {
 public:
  // Made on the user-interface thread, or on any thread before the worker
  // starts, so the worker finds the main loop's side ready.
  TMainLoopCall();
  TMainLoopCall(const TMainLoopCall&) = delete;
  TMainLoopCall& operator=(const TMainLoopCall&) = delete;

  // From the worker: has the main loop run `routine` and returns once it has
  // run. Returns at once, without running it, when the call is closed or is
  // closed while the request waits. An error escaping the routine goes to
  // the error report (below), not to the worker.
  void Run(const std::function<void()>& routine);

  // From any thread: refuses every later request and withdraws one that
  // waits to be served; one that is running finishes. Never waits. The
  // worker may free the call at any moment afterwards, so the caller must
  // not touch it again.
  void Close();

  bool Closed() const;

 private:
  friend class TMainLoopQueue;
  std::atomic<uint32_t> FState{0};
  const std::function<void()>* FRoutine = nullptr;
  // The processor the worker asked from.
  int FCpu = -1;
};

// The application's standard error report for errors that escape a routine
// run for a worker (the text is UTF-8). Until one is set they are written to
// standard error.
void SetMainLoopErrorReport(std::function<void(const std::string& textUtf8)> report);

}  // namespace tavikon
