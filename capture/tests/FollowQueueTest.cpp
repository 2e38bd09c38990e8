// The program's follows in line, the disk they may fill, and the count of
// connections per server that every fetch of the program keeps to.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "capture/FetchSlots.h"
#include "capture/FollowQueue.h"
#include "capture/ScratchFolder.h"
#include "capture/ServerConnections.h"

namespace tavikon {
namespace {

constexpr uint64_t GiB = uint64_t{1} << 30;

TEST(FollowQueueTest, TwoRunInTheOrderTheyCameAndNoneIsLost) {
  // Each step adds a follow ("+N") or ends one ("-N"); after it, the
  // follows that run, in order of their start.
  struct TStep {
    const char* Event;
    EFollowVerdict Verdict;  // of an add
    std::vector<int> Running;
  };
  const std::vector<TStep> steps = {
      {"+1", EFollowVerdict::Start, {1}},
      {"+2", EFollowVerdict::Start, {1, 2}},
      {"+3", EFollowVerdict::Wait, {1, 2}},
      {"+4", EFollowVerdict::Wait, {1, 2}},
      {"+5", EFollowVerdict::Wait, {1, 2}},
      {"-2", {}, {1, 3}},      // the first in line starts
      {"-4", {}, {1, 3}},      // a waiting one goes: the line closes up
      {"-1", {}, {3, 5}},
      {"-7", {}, {3, 5}},      // one never added changes nothing
      {"+6", EFollowVerdict::Wait, {3, 5}},
      {"-3", {}, {5, 6}},
      {"-5", {}, {6}},
      {"-6", {}, {}},
      {"+8", EFollowVerdict::Start, {8}},  // an empty line starts at once
  };
  TFollowQueue<int> queue;
  std::vector<int> running;
  for (const TStep& step : steps) {
    SCOPED_TRACE(step.Event);
    const int key = std::stoi(step.Event + 1);
    if (step.Event[0] == '+') {
      EFollowVerdict verdict = queue.Add(key);
      EXPECT_EQ(verdict, step.Verdict);
      if (verdict == EFollowVerdict::Start) running.push_back(key);
    } else {
      std::erase(running, key);
      for (int started : queue.Ended(key)) running.push_back(started);
    }
    EXPECT_EQ(running, step.Running);
    EXPECT_EQ(queue.RunningCount(), step.Running.size());
    EXPECT_EQ(queue.WouldWait(), step.Running.size() == 2);
    for (int follow : step.Running) EXPECT_TRUE(queue.Running(follow));
  }

  TFollowQueue<int> full(2, 3);
  for (int key = 0; key < 5; ++key) EXPECT_NE(full.Add(key), EFollowVerdict::Refused);
  EXPECT_EQ(full.Add(5), EFollowVerdict::Refused);
  EXPECT_EQ(full.Ended(0), std::vector<int>{2});
}

TEST(FollowQueueTest, AFollowMayFillWhatTheDiskSparesBesideTheRunningOnes) {
  // The reserve: 2 GiB, or 5 % of a file system larger than 40 GiB.
  EXPECT_EQ(SpareDiskBytes(10 * GiB, 20 * GiB), 8 * GiB);
  EXPECT_EQ(SpareDiskBytes(10 * GiB, 100 * GiB), 5 * GiB);
  EXPECT_EQ(SpareDiskBytes(GiB, 20 * GiB), 0u);

  // The cache's limit plays no part: a kept video is bounded by the disk.
  struct TCase {
    std::optional<uint64_t> Spare;
    uint64_t Expected;
    uint64_t MaxBytes;
    bool ByDisk;
  };
  const TCase cases[] = {
      {100 * GiB, 0, 100 * GiB, true},                         // far past any cache's limit
      {5 * GiB, 2 * GiB, 3 * GiB, true},                       // the disk, less what the others expect
      {5 * GiB, 6 * GiB, 0, true},                             // nothing left
      {std::nullopt, 6 * GiB, kFollowBoundUntold, false},      // the disk cannot be told
  };
  for (const TCase& c : cases) {
    TFollowBudget budget = FollowBudget(c.Spare, c.Expected);
    EXPECT_EQ(budget.MaxBytes, c.MaxBytes);
    EXPECT_EQ(budget.ByDisk, c.ByDisk);
  }

  TFollowQueue<int> queue;
  queue.Add(1);
  queue.Add(2);
  queue.Add(3);
  queue.Expect(1, 100);
  queue.Expect(2, 20);
  queue.Expect(3, 1000);  // waiting: expects nothing yet
  EXPECT_EQ(queue.Expected(1), 20u);
  queue.Ended(2);
  EXPECT_EQ(queue.Expected(3), 100u);  // starting: its own does not count
}

// Posted routines, run when the test says.
struct TPosted {
  std::vector<std::function<void()>> Routines;
  TServerConnections::TPost Post() {
    return [this](std::function<void()> routine) { Routines.push_back(std::move(routine)); };
  }
  // Runs those posted so far (not those they post).
  void Run() {
    std::vector<std::function<void()>> now = std::move(Routines);
    Routines.clear();
    for (auto& routine : now) routine();
  }
};

TEST(ServerConnectionsTest, SixPerServerOverAllUsersAndAFreedSlotGoesToTheFirstInLine) {
  TPosted posted;
  TServerConnections connections(6, posted.Post());
  std::vector<std::string> woken;
  TServerConnections::TClient a = connections.Join([&] { woken.push_back("a"); });
  TServerConnections::TClient b = connections.Join([&] { woken.push_back("b"); });
  TServerConnections::TClient c = connections.Join([&] { woken.push_back("c"); });
  const std::string one = "http://127.0.0.1:8000/x.ts", other = "http://127.0.0.1:8001/x.ts";

  for (int i = 0; i < 4; ++i) EXPECT_TRUE(connections.Take(a, one));
  EXPECT_TRUE(connections.Take(b, one));
  EXPECT_TRUE(connections.Take(c, "http://user@127.0.0.1:8000/y"));  // the same server
  EXPECT_FALSE(connections.Take(b, one));
  EXPECT_FALSE(connections.Take(c, one));
  EXPECT_FALSE(connections.Take(a, one));  // behind b and c
  EXPECT_TRUE(connections.Take(a, other));  // another server has its own six
  EXPECT_EQ(connections.Running(one), 6u);

  // a gives one back and at once asks again: the slot is kept for b.
  connections.Give(a, one);
  EXPECT_FALSE(connections.Take(a, one));
  EXPECT_EQ(connections.Running(one), 6u);
  posted.Run();
  EXPECT_EQ(woken, std::vector<std::string>{"b"});
  // b, woken, did not take it (its request went): it goes on to c, then a.
  posted.Run();
  EXPECT_EQ(woken, (std::vector<std::string>{"b", "c"}));
  EXPECT_EQ(connections.Running(one), 6u);
  posted.Run();
  EXPECT_EQ(woken, (std::vector<std::string>{"b", "c", "a"}));
  // None took it and none waits: it is free for anyone.
  EXPECT_EQ(connections.Running(one), 5u);
  EXPECT_TRUE(connections.Take(c, one));

  // A user that leaves gives back all it holds (three here, one there).
  connections.Leave(a);
  EXPECT_EQ(connections.Running(other), 0u);
  EXPECT_EQ(connections.Running(one), 3u);
  EXPECT_FALSE(connections.Take(a, one));  // gone
}

TEST(ServerConnectionsTest, BackgroundFetchesWaitForTheSlotsTheFollowsHold) {
  TPosted posted;
  auto connections = std::make_shared<TServerConnections>(6, posted.Post());
  std::vector<TFetchRequest> resumed;
  TFetchSlots fetches(connections, [&] {
    for (TFetchRequest& request : fetches.Resume()) resumed.push_back(request);
  });
  TServerConnections::TClient follow = connections->Join([] {});
  for (int i = 0; i < 6; ++i) EXPECT_TRUE(connections->Take(follow, "http://a.example/seg.ts"));

  EXPECT_EQ(fetches.Add({"http://a.example/v.mp4", "", 0}), TSlotVerdict::Wait);
  EXPECT_EQ(fetches.Add({"http://b.example/v.mp4", "", 0}), TSlotVerdict::Start);
  EXPECT_EQ(fetches.Add({"http://a.example/w.mp4", "", 0}), TSlotVerdict::Wait);
  connections->Give(follow, "http://a.example/seg.ts");
  EXPECT_FALSE(connections->Take(follow, "http://a.example/seg.ts"));
  posted.Run();
  ASSERT_EQ(resumed.size(), 1u);
  EXPECT_EQ(resumed[0].UrlUtf8, "http://a.example/v.mp4");
  EXPECT_EQ(connections->Running("http://a.example/"), 6u);
  // Its end hands the slot on to the follow in line before the next fetch.
  EXPECT_TRUE(fetches.Ended("http://a.example/v.mp4").empty());
  EXPECT_TRUE(connections->Take(follow, "http://a.example/seg.ts"));
}

}  // namespace
}  // namespace tavikon
