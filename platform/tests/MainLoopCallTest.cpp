/*
 * Checks TMainLoopCall, whose Run hands a worker's routine to the main loop and returns when the
 * routine is done or the call is closed. The test thread plays the loop: it starts the workers,
 * turns the loop until they report that they are finished, and only then joins them. Joining
 * earlier would stop the loop they wait for, except after Close, which frees them without it.
 * Flags the workers set themselves are atomic, while most state touched in routines is plain, as
 * the routines run on the test thread.
 */
#include "platform/MainLoopCall.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/Error.h"
#include "platform/tests/TestSupport.h"

namespace tavikon {
namespace {

using test::RunLoopUntil;

// Each worker has a call object of its own, so the check for overlap also covers routines that
// come from different objects. Order is checked for each worker alone; how the two mix is left
// open.
TEST(MainLoopCall, RoutinesRunOnTheLoopOneAtATimeInOrder) {
  const int requests = 300;
  std::thread::id loopThread = std::this_thread::get_id();
  std::vector<int> served[2];
  bool running = false, overlapped = false, elsewhere = false;
  std::vector<std::thread> workers;
  std::atomic<int> finished = 0;
  TMainLoopCall calls[2];
  for (int w = 0; w < 2; ++w) {
    workers.emplace_back([&, w] {
      TMainLoopCall& call = calls[w];
      for (int i = 0; i < requests; ++i) {
        call.Run([&, w, i] {
          overlapped |= running;
          elsewhere |= std::this_thread::get_id() != loopThread;
          running = true;
          served[w].push_back(i);
          running = false;
        });
      }
      ++finished;
    });
  }
  EXPECT_TRUE(RunLoopUntil([&] { return finished == 2; }));
  for (auto& worker : workers) worker.join();
  EXPECT_FALSE(overlapped);
  EXPECT_FALSE(elsewhere);
  for (const auto& list : served) {
    ASSERT_EQ(list.size(), static_cast<size_t>(requests));
    for (int i = 0; i < requests; ++i) EXPECT_EQ(list[i], i);
  }
}

TEST(MainLoopCall, DrawingGoesBetweenRequests) {
  // Each routine asks for a redraw, as a progress handler does; the redraw
  // runs at GTK's drawing priority and must come before the next request.
  const int requests = 50;
  bool redrawPending = false;
  int routinesWithRedrawPending = 0, redraws = 0;
  std::atomic<bool> finished = false;
  TMainLoopCall call;
  std::thread worker([&] {
    for (int i = 0; i < requests; ++i) {
      call.Run([&] {
        // Counts the routines that start while the redraw asked for by the one before is still
        // waiting.
        routinesWithRedrawPending += redrawPending;
        redrawPending = true;
        // In GLib a smaller number goes first. A request served ahead of this priority would find
        // the flag still set.
        g_idle_add_full(
            G_PRIORITY_HIGH_IDLE + 20,
            [](gpointer data) -> gboolean {
              *static_cast<bool*>(data) = false;
              return G_SOURCE_REMOVE;
            },
            &redrawPending, nullptr);
        ++redraws;
      });
    }
    finished = true;
  });
  EXPECT_TRUE(RunLoopUntil([&] { return finished.load(); }));
  worker.join();
  // The last redraw may still be queued when the worker ends. It writes to a local of this test,
  // so it has to run before the function returns.
  RunLoopUntil([&] { return !redrawPending; });
  EXPECT_EQ(redraws, requests);
  EXPECT_EQ(routinesWithRedrawPending, 0);
}

TEST(MainLoopCall, CloseWithdrawsAWaitingRequestWithoutTheLoop) {
  // Held by pointer so that it can be destroyed below, before the loop turns.
  auto call = std::make_unique<TMainLoopCall>();
  std::atomic<bool> ran = false, returned = false;
  std::thread worker([&] {
    call->Run([&] { ran = true; });
    returned = true;
  });
  // The loop does not run: only Close can release the worker.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(returned);
  call->Close();
  worker.join();
  EXPECT_TRUE(call->Closed());
  call->Run([&] { ran = true; });  // refused at once
  call.reset();
  // Turns the loop after the object is gone, so a request left behind in the queue would show
  // itself now.
  test::RunLoopFor(std::chrono::milliseconds(20));
  EXPECT_FALSE(ran);
}

// The error does not reach the worker: its first Run returns as usual, and the next routine is
// still served.
TEST(MainLoopCall, AnErrorInARoutineGoesToTheErrorReport) {
  std::vector<std::string> reported;
  SetMainLoopErrorReport([&](const std::string& text) { reported.push_back(text); });
  int after = 0;
  std::atomic<bool> finished = false;
  TMainLoopCall call;
  std::thread worker([&] {
    call.Run([] { throw TError("页面文件无法写入"); });
    call.Run([&] { ++after; });
    finished = true;
  });
  EXPECT_TRUE(RunLoopUntil([&] { return finished.load(); }));
  worker.join();
  // The report refers to a local vector, so it is taken away before that vector goes.
  SetMainLoopErrorReport(nullptr);
  EXPECT_EQ(reported, std::vector<std::string>{"页面文件无法写入"});
  EXPECT_EQ(after, 1);
}

}  // namespace
}  // namespace tavikon
