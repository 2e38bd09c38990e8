#pragma once
// One background thread that writes captured bodies and commits them into
// the URL cache, so the browser's main loop never waits on a disk or on the
// cache's lock. Jobs run one at a time, in order; each may hand a reply back
// to the main loop.

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace tavikon {

class TCommitWorker {
 public:
  using TReply = std::function<void()>;
  // Runs on the worker; what it returns (if anything) runs on the main loop.
  using TJob = std::function<TReply()>;

  TCommitWorker();
  // Jobs not yet started are dropped; the running one is waited for, and
  // its reply is never run.
  ~TCommitWorker();
  TCommitWorker(const TCommitWorker&) = delete;
  TCommitWorker& operator=(const TCommitWorker&) = delete;

  void Post(TJob job);
  // Waits until every job posted so far has run (for tests and benchmarks).
  void Drain();

 private:
  void Body();

  std::mutex FLock;
  std::condition_variable FWake;
  std::condition_variable FIdle;
  std::deque<TJob> FJobs;
  bool FBusy = false;
  bool FStopping = false;
  // Cleared when the worker goes, so late replies do nothing.
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
  std::thread FThread;
};

}  // namespace tavikon
