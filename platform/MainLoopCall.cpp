#include "platform/MainLoopCall.h"

#include <glib.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <mutex>

namespace tavikon {
namespace {

// The call's state bits.
constexpr uint32_t kQueued = 1;   // waits in the queue
constexpr uint32_t kRunning = 2;  // its routine runs on the main loop
constexpr uint32_t kClosed = 4;   // no more requests
constexpr uint32_t kBusy = kQueued | kRunning;

// How long a worker watches for its request to be served before it sleeps.
// A chunk-sized routine is served in a few microseconds; sleeping and being
// woken costs about as much again on each side, which would halve the pace
// of a worker that asks again and again.
constexpr auto kSpinTime = std::chrono::microseconds(50);

// Tells the processor that this is a wait loop, so the other hardware
// thread of the core runs faster meanwhile.
inline void SpinPause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

std::string ErrorText(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "未知错误";
  }
}

}  // namespace

// The requests of all workers, served from one source on the default main
// context. The source lives as long as the process: workers come and go, and
// the main loop is never left with a source that a worker is freeing.
class TMainLoopQueue {
 public:
  static TMainLoopQueue& Instance() {
    // Never destroyed: a worker may still wait on it while the process ends.
    static TMainLoopQueue* queue = new TMainLoopQueue;
    return *queue;
  }

  void Run(TMainLoopCall& call, const std::function<void()>& routine) {
    {
      std::lock_guard lock(FMutex);
      if (call.FState.load(std::memory_order_relaxed) & kClosed) return;
      call.FRoutine = &routine;
      call.FState.store(kQueued, std::memory_order_relaxed);
      FWaiting.push_back(&call);
      FWaitingCount.fetch_add(1, std::memory_order_release);
    }
    g_main_context_wakeup(FContext);
    auto spinEnd = std::chrono::steady_clock::now() + kSpinTime;
    for (int i = 0;; ++i) {
      if (!(call.FState.load(std::memory_order_acquire) & kBusy)) return;
      if (i % 64 == 63 && std::chrono::steady_clock::now() >= spinEnd) break;
      SpinPause();
    }
    std::unique_lock lock(FMutex);
    ++FSleepers;
    FServed.wait(lock, [&] { return !(call.FState.load(std::memory_order_relaxed) & kBusy); });
    --FSleepers;
  }

  void Close(TMainLoopCall& call) {
    std::lock_guard lock(FMutex);
    if (call.FState.load(std::memory_order_relaxed) & kQueued) {
      std::erase(FWaiting, &call);
      FWaitingCount.fetch_sub(1, std::memory_order_relaxed);
      // The last touch of the call: its worker may free it from here on.
      call.FState.store(kClosed, std::memory_order_release);
      if (FSleepers) FServed.notify_all();
    } else {
      call.FState.fetch_or(kClosed, std::memory_order_release);
    }
  }

  void SetErrorReport(std::function<void(const std::string&)> report) {
    std::lock_guard lock(FMutex);
    FErrorReport = std::move(report);
  }

 private:
  TMainLoopQueue() {
    static GSourceFuncs funcs = {Prepare, Check, Dispatch, nullptr, nullptr, nullptr};
    FContext = g_main_context_default();
    GSource* source = g_source_new(&funcs, sizeof(GSource));
    g_source_set_name(source, "tavikon main-loop calls");
    // Idle priority: input, resizing and drawing go first, so the window
    // stays live however fast the workers ask.
    g_source_set_priority(source, G_PRIORITY_DEFAULT_IDLE);
    // A routine may open a modal dialog; the requests of other workers are
    // still served by its nested loop.
    g_source_set_can_recurse(source, TRUE);
    g_source_attach(source, FContext);
  }

  static bool HasWaiting() { return Instance().FWaitingCount.load(std::memory_order_acquire) > 0; }

  static gboolean Prepare(GSource*, gint* timeout) {
    *timeout = -1;
    return HasWaiting();
  }

  static gboolean Check(GSource*) { return HasWaiting(); }

  static gboolean Dispatch(GSource*, GSourceFunc, gpointer) {
    Instance().ServeOne();
    return G_SOURCE_CONTINUE;
  }

  // Runs the oldest request on the main loop.
  void ServeOne() {
    const std::function<void()>* routine;
    TMainLoopCall* call;
    {
      std::lock_guard lock(FMutex);
      if (FWaiting.empty()) return;
      call = FWaiting.front();
      FWaiting.pop_front();
      FWaitingCount.fetch_sub(1, std::memory_order_relaxed);
      call->FState.store(kRunning, std::memory_order_relaxed);
      routine = call->FRoutine;
    }
    std::exception_ptr error;
    try {
      (*routine)();
    } catch (...) {
      error = std::current_exception();
    }
    std::function<void(const std::string&)> report;
    {
      std::lock_guard lock(FMutex);
      // The last touch of the call: the routine may have closed it, and its
      // worker may free it from here on.
      call->FState.fetch_and(~kRunning, std::memory_order_release);
      if (FSleepers) FServed.notify_all();
      if (error) report = FErrorReport;
    }
    if (!error) return;
    std::string text = ErrorText(error);
    if (report)
      report(text);
    else
      std::fprintf(stderr, "%s\n", text.c_str());
  }

  GMainContext* FContext = nullptr;
  std::mutex FMutex;
  std::condition_variable FServed;
  std::deque<TMainLoopCall*> FWaiting;
  std::atomic<size_t> FWaitingCount{0};
  int FSleepers = 0;
  std::function<void(const std::string&)> FErrorReport;
};

void TMainLoopCall::Run(const std::function<void()>& routine) { TMainLoopQueue::Instance().Run(*this, routine); }

void TMainLoopCall::Close() { TMainLoopQueue::Instance().Close(*this); }

bool TMainLoopCall::Closed() const { return FState.load(std::memory_order_acquire) & kClosed; }

void SetMainLoopErrorReport(std::function<void(const std::string& textUtf8)> report) {
  TMainLoopQueue::Instance().SetErrorReport(std::move(report));
}

}  // namespace tavikon
