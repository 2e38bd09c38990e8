#pragma once
// One background thread that writes captured bodies and commits them into
// the URL cache, so the browser's main loop never waits on a disk or on the
// cache's lock. Jobs run one at a time, in order; each may hand a reply back
// to the main loop, where it runs on the main thread only.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

namespace tavikon {

class TCommitWorker {
 public:
  using TReply = std::function<void()>;
  // Runs on the worker; what it returns (if anything) runs on the main loop.
  using TJob = std::function<TReply()>;

  // The memory the jobs waiting may hold between them: a page with hundreds
  // of large scripts while another process holds the cache's lock must not
  // take the program's memory with it.
  static constexpr size_t kMaxQueuedBytes = 32 * 1024 * 1024;
  // How long the program's end waits for the job that runs (which may wait
  // on the cache's lock that another process holds).
  static constexpr std::chrono::milliseconds kExitWait{500};

  explicit TCommitWorker(size_t maxQueuedBytes = kMaxQueuedBytes, std::chrono::milliseconds exitWait = kExitWait);
  // Jobs not yet started are dropped; the running one is waited for up to
  // the exit wait (or EndBy's deadline, when sooner), then left to end by
  // itself (everything it uses is its own). No reply runs after this.
  ~TCommitWorker();
  TCommitWorker(const TCommitWorker&) = delete;
  TCommitWorker& operator=(const TCommitWorker&) = delete;

  // Queues a job that holds `bytes` of memory until it has run. False, with
  // the job dropped unrun, when the waiting jobs would pass the bound.
  bool Post(TJob job, size_t bytes);
  // Waits until every job posted so far has run (for tests and benchmarks).
  void Drain();
  // The program's end waits for the running job no later than this, even
  // when the exit wait would go on longer.
  void EndBy(std::chrono::steady_clock::time_point deadline) { FEndBy = deadline; }

 private:
  struct TState;
  static void Body(const std::shared_ptr<TState>& state);

  std::shared_ptr<TState> FState;
  std::chrono::milliseconds FExitWait;
  std::chrono::steady_clock::time_point FEndBy = std::chrono::steady_clock::time_point::max();
  // Cleared when the worker goes, so replies still queued on the main loop
  // do nothing. Read and written on the main thread only.
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};

}  // namespace tavikon
