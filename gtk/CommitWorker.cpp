#include "gtk/CommitWorker.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/MainLoopPost.h"

namespace tavikon {

// What the thread and the worker share: the thread keeps it alive when the
// worker has gone without it.
struct TCommitWorker::TState {
  struct TQueued {
    TJob Job;
    size_t Bytes;
  };
  std::mutex Lock;
  std::condition_variable Wake;
  std::condition_variable Idle;
  std::deque<TQueued> Jobs;
  size_t QueuedBytes = 0;
  size_t MaxQueuedBytes = 0;
  bool Busy = false;
  bool Stopping = false;
  bool Ended = false;
  std::shared_ptr<bool> Alive;
};

namespace {

// Each job holds its closure and a response's texts besides its body.
constexpr size_t kJobOverhead = 4096;

}  // namespace

TCommitWorker::TCommitWorker(size_t maxQueuedBytes, std::chrono::milliseconds exitWait)
    : FState(std::make_shared<TState>()), FExitWait(exitWait) {
  FState->MaxQueuedBytes = maxQueuedBytes;
  FState->Alive = FAlive;
  // Detached, so the program's end need not wait for a job stuck on the
  // cache's lock; the thread holds what it uses.
  std::thread([state = FState] { Body(state); }).detach();
}

TCommitWorker::~TCommitWorker() {
  // Replies already queued on the main loop find the flag cleared.
  *FAlive = false;
  std::unique_lock<std::mutex> lock(FState->Lock);
  FState->Stopping = true;
  FState->Jobs.clear();
  FState->QueuedBytes = 0;
  FState->Wake.notify_all();
  const auto now = std::chrono::steady_clock::now();
  const auto until = FEndBy - now < FExitWait ? FEndBy : now + FExitWait;
  FState->Idle.wait_until(lock, until, [this] { return FState->Ended; });
}

bool TCommitWorker::Post(TJob job, size_t bytes) {
  bytes += kJobOverhead;
  {
    std::lock_guard<std::mutex> lock(FState->Lock);
    if (FState->QueuedBytes + bytes > FState->MaxQueuedBytes) return false;
    FState->QueuedBytes += bytes;
    FState->Jobs.push_back({std::move(job), bytes});
  }
  FState->Wake.notify_one();
  return true;
}

void TCommitWorker::Drain() {
  std::unique_lock<std::mutex> lock(FState->Lock);
  FState->Idle.wait(lock, [this] { return FState->Jobs.empty() && !FState->Busy; });
}

void TCommitWorker::Body(const std::shared_ptr<TState>& state) {
  std::unique_lock<std::mutex> lock(state->Lock);
  for (;;) {
    state->Wake.wait(lock, [&] { return state->Stopping || !state->Jobs.empty(); });
    if (state->Stopping) break;
    TState::TQueued queued = std::move(state->Jobs.front());
    state->Jobs.pop_front();
    state->QueuedBytes -= queued.Bytes;
    state->Busy = true;
    lock.unlock();
    TReply reply = queued.Job();
    queued.Job = nullptr;
    lock.lock();
    // The reply runs on the main thread, never here, even when no loop
    // runs; once the worker has gone it does nothing.
    if (reply && !state->Stopping) {
      PostToMainLoop([alive = state->Alive, reply = std::move(reply)] {
        if (*alive) reply();
      });
    }
    state->Busy = false;
    if (state->Jobs.empty()) state->Idle.notify_all();
  }
  state->Ended = true;
  state->Idle.notify_all();
}

}  // namespace tavikon
