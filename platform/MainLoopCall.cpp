#include "platform/MainLoopCall.h"

#include <glib.h>
#include <sched.h>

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

// How a worker waits for its request. Being woken costs some 15 to 40
// microseconds on the machines we measured, several times what serving a
// chunk of the copy costs, so a worker first watches its request: spinning
// for as long as a chunk usually takes, which leaves the system alone, then
// yielding its processor, which lets the main loop run should both threads
// share one, and only after that it sleeps.
constexpr auto kSpinTime = std::chrono::microseconds(20);
constexpr auto kWatchTime = std::chrono::microseconds(50);

// The main loop's side of the same: right after serving a worker that will
// ask again, the loop polls without sleeping for a while, as a sleeping loop
// would have to be woken. That pays only while both threads have a processor
// of their own; when the worker keeps missing the window (the machine is
// busy), the loop sleeps as usual and tries again now and then.
constexpr auto kAwakeTime = std::chrono::microseconds(20);
constexpr int kMissesBeforeSleeping = 3;
constexpr unsigned kServesBetweenTries = 64;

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
//
// Only a main loop that may be asleep is woken: a worker asking right after
// its last request was served usually finds it still awake.
class TMainLoopQueue {
  using TClock = std::chrono::steady_clock;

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
      call.FCpu = sched_getcpu();
      call.FState.store(kQueued, std::memory_order_relaxed);
      FWaiting.push_back(&call);
      FWaitingCount.fetch_add(1);
    }
    if (FMainMaySleep.exchange(false)) g_main_context_wakeup(FContext);
    if (Watch(call, call.FCpu != FMainCpu.load(std::memory_order_relaxed))) return;
    std::unique_lock lock(FMutex);
    FSleepers.fetch_add(1);
    FServed.wait(lock, [&] { return !(call.FState.load() & kBusy); });
    FSleepers.fetch_sub(1);
  }

  // True once the call's request was served within the watch time.
  // Spinning helps only while the main loop runs on another processor.
  static bool Watch(const TMainLoopCall& call, bool spin) {
    auto served = [&] { return !(call.FState.load(std::memory_order_acquire) & kBusy); };
    auto start = TClock::now();
    while (spin && TClock::now() - start < kSpinTime) {
      for (int i = 0; i < 64; ++i) {
        if (served()) return true;
        SpinPause();
      }
    }
    while (TClock::now() - start < kWatchTime) {
      if (served()) return true;
      sched_yield();
    }
    return served();
  }

  void Close(TMainLoopCall& call) {
    std::lock_guard lock(FMutex);
    if (call.FState.load(std::memory_order_relaxed) & kQueued) {
      std::erase(FWaiting, &call);
      FWaitingCount.fetch_sub(1);
      // The last touch of the call: its worker may free it from here on.
      call.FState.store(kClosed);
      if (FSleepers.load()) FServed.notify_all();
    } else {
      call.FState.fetch_or(kClosed);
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

  bool HasWaiting() const { return FWaitingCount.load() > 0; }

  static gboolean Prepare(GSource*, gint* timeout) {
    TMainLoopQueue& queue = Instance();
    *timeout = -1;
    if (queue.HasWaiting()) return TRUE;
    if (queue.StayAwake()) {
      *timeout = 0;
      return FALSE;
    }
    // The loop may sleep in poll from here on: a request made after this
    // must wake it, one made before is seen now.
    queue.FMainMaySleep.store(true);
    return queue.HasWaiting();
  }

  // Main loop only: whether the window for the last worker served is open.
  bool StayAwake() {
    if (FAwakeUntil == TClock::time_point()) return false;
    if (TClock::now() < FAwakeUntil) return true;
    FAwakeUntil = TClock::time_point();
    ++FMissedWindows;
    return false;
  }

  // Main loop only: after serving a worker that will ask again.
  void OpenAwakeWindow() {
    ++FServes;
    // A worker on this processor cannot ask while the loop keeps it busy.
    if (FWorkerCpu == sched_getcpu()) return;
    if (FMissedWindows < kMissesBeforeSleeping || FServes % kServesBetweenTries == 0)
      FAwakeUntil = TClock::now() + kAwakeTime;
  }

  static gboolean Check(GSource*) { return Instance().HasWaiting(); }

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
      if (FAwakeUntil != TClock::time_point() && TClock::now() <= FAwakeUntil) FMissedWindows = 0;
      FAwakeUntil = TClock::time_point();
      call = FWaiting.front();
      FWaiting.pop_front();
      FWaitingCount.fetch_sub(1);
      call->FState.store(kRunning, std::memory_order_relaxed);
      FWorkerCpu = call->FCpu;
      FMainCpu.store(sched_getcpu(), std::memory_order_relaxed);
      routine = call->FRoutine;
    }
    std::exception_ptr error;
    try {
      (*routine)();
    } catch (...) {
      error = std::current_exception();
    }
    // The last touch of the call: the routine may have closed it, and its
    // worker may free it from here on. Outside the lock, so the worker that
    // sees it can queue its next request at once.
    if (!(call->FState.fetch_and(~kRunning) & kClosed)) OpenAwakeWindow();
    if (FSleepers.load()) {
      std::lock_guard lock(FMutex);
      FServed.notify_all();
    }
    if (error) Report(ErrorText(error));
  }

  void Report(const std::string& text) {
    std::function<void(const std::string&)> report;
    {
      std::lock_guard lock(FMutex);
      report = FErrorReport;
    }
    if (report)
      report(text);
    else
      std::fprintf(stderr, "%s\n", text.c_str());
  }

  GMainContext* FContext = nullptr;
  // The main loop's window for a worker just served (none when empty).
  TClock::time_point FAwakeUntil;
  int FMissedWindows = 0;
  unsigned FServes = 0;
  std::mutex FMutex;
  std::condition_variable FServed;
  std::deque<TMainLoopCall*> FWaiting;
  // The queue's length and the sleepers, for the side that does not hold
  // the lock.
  std::atomic<size_t> FWaitingCount{0};
  std::atomic<int> FSleepers{0};
  std::atomic<bool> FMainMaySleep{false};
  // Where the main loop last served, and where that worker asked from.
  std::atomic<int> FMainCpu{-1};
  int FWorkerCpu = -1;
  std::function<void(const std::string&)> FErrorReport;
};

TMainLoopCall::TMainLoopCall() { TMainLoopQueue::Instance(); }

void TMainLoopCall::Run(const std::function<void()>& routine) { TMainLoopQueue::Instance().Run(*this, routine); }

void TMainLoopCall::Close() { TMainLoopQueue::Instance().Close(*this); }

bool TMainLoopCall::Closed() const { return FState.load(std::memory_order_acquire) & kClosed; }

void SetMainLoopErrorReport(std::function<void(const std::string& textUtf8)> report) {
  TMainLoopQueue::Instance().SetErrorReport(std::move(report));
}

}  // namespace tavikon
