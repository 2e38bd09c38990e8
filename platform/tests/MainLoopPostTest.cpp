/*
 * Checks that PostToMainLoop queues routines without making the worker wait, and that the loop
 * thread later runs them in order and lets go of what they hold.
 */
#include "platform/MainLoopPost.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "platform/tests/TestSupport.h"

namespace tavikon {
namespace {

TEST(MainLoopPost, AWorkersRoutinesRunLaterOnTheLoopInOrderAndAreReleasedThere) {
  const std::thread::id loopThread = std::this_thread::get_id();
  std::vector<int> ran;
  bool elsewhere = false;
  auto held = std::make_shared<int>(0);
  std::weak_ptr<int> watch = held;
  // The pointer moves into the thread's closure and is copied into each routine, so `watch`
  // expires only when the thread's copy and all 20 routines are gone.
  std::thread worker([&, held = std::move(held)] {
    for (int i = 0; i < 20; ++i) {
      PostToMainLoop([&, i, held] {
        elsewhere |= std::this_thread::get_id() != loopThread;
        ran.push_back(i);
      });
    }
  });
  // The join comes back before the loop has turned, which it could not do if posting waited.
  worker.join();
  EXPECT_TRUE(ran.empty());  // nothing runs before the loop turns
  EXPECT_TRUE(test::RunLoopUntil([&] { return watch.expired(); }));
  EXPECT_FALSE(elsewhere);
  ASSERT_EQ(ran.size(), 20u);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(ran[i], i);
}

}  // namespace
}  // namespace tavikon
