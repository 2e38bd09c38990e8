// The capture's commit worker: replies run on the main thread alone, the
// jobs waiting hold a bounded amount of memory, and its end waits a bounded
// time for a job that does not end.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "GtkTestSupport.h"
#include "gtk/CommitWorker.h"

namespace tavikon {
namespace {

using namespace std::chrono_literals;

TEST(CommitWorkerTest, RepliesRunOnTheMainThreadEvenWhenNoLoopRuns) {
  TCommitWorker worker;
  std::atomic<bool> replied{false};
  std::thread::id replyThread;
  ASSERT_TRUE(worker.Post([&]() -> TCommitWorker::TReply {
    return [&] {
      replyThread = std::this_thread::get_id();
      replied = true;
    };
  }, 0));
  worker.Drain();
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(replied);  // no main loop turned yet: it waits for one
  ASSERT_TRUE(RunUntil([&] { return replied.load(); }));
  EXPECT_EQ(replyThread, std::this_thread::get_id());
}

TEST(CommitWorkerTest, WhatDoesNotFitTheQueueIsDropped) {
  constexpr size_t kMiB = 1024 * 1024;
  TCommitWorker worker(10 * kMiB);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> ran{0};
  auto job = [&]() -> TCommitWorker::TReply {
    released.wait();
    ++ran;
    return nullptr;
  };
  ASSERT_TRUE(worker.Post(job, 4 * kMiB));
  std::this_thread::sleep_for(50ms);  // the first runs, and no longer waits
  EXPECT_TRUE(worker.Post(job, 4 * kMiB));
  EXPECT_TRUE(worker.Post(job, 4 * kMiB));
  EXPECT_FALSE(worker.Post(job, 4 * kMiB));
  EXPECT_TRUE(worker.Post(job, 1 * kMiB));  // a smaller one still fits
  release.set_value();
  worker.Drain();
  EXPECT_EQ(ran, 4);
  EXPECT_TRUE(worker.Post(job, 8 * kMiB));  // room again once they ran
  worker.Drain();
}

TEST(CommitWorkerTest, ItsEndWaitsABoundedTimeForAJobThatHangs) {
  auto release = std::make_shared<std::promise<void>>();
  std::shared_future<void> released = release->get_future().share();
  auto replied = std::make_shared<std::atomic<bool>>(false);
  auto start = std::chrono::steady_clock::now();
  {
    TCommitWorker worker(TCommitWorker::kMaxQueuedBytes, 200ms);
    worker.Post([released, replied]() -> TCommitWorker::TReply {
      released.wait();  // as a commit waiting on another process's lock
      return [replied] { *replied = true; };
    }, 0);
    std::this_thread::sleep_for(50ms);
    start = std::chrono::steady_clock::now();
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
  release->set_value();
  std::this_thread::sleep_for(100ms);
  for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_FALSE(*replied);
}

TEST(CommitWorkerTest, WorkersThatEndTogetherWaitNoLaterThanTheirDeadline) {
  // The program's end gives all its workers one deadline: each waits for
  // its hanging job only until then, not its own exit wait after the other's.
  auto release = std::make_shared<std::promise<void>>();
  std::shared_future<void> released = release->get_future().share();
  auto start = std::chrono::steady_clock::now();
  {
    TCommitWorker first(TCommitWorker::kMaxQueuedBytes, 2s), second(TCommitWorker::kMaxQueuedBytes, 2s);
    for (TCommitWorker* worker : {&first, &second})
      worker->Post([released]() -> TCommitWorker::TReply {
        released.wait();
        return nullptr;
      }, 0);
    std::this_thread::sleep_for(50ms);
    start = std::chrono::steady_clock::now();
    const auto deadline = start + 300ms;
    first.EndBy(deadline);
    second.EndBy(deadline);
  }
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, 250ms);  // the deadline, not at once: a job may finish meanwhile
  EXPECT_LT(took, 1500ms);
  release->set_value();
}

}  // namespace
}  // namespace tavikon
