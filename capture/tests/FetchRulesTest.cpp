// Which media fetches run at once, and when a running one stops.

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "capture/FetchSlots.h"
#include "capture/FetchWatch.h"

namespace tavikon {
namespace {

using namespace std::chrono_literals;

// Feeds made-up addresses, byte counts and times to the rules for background fetches, with no
// network and no real clock. The slots say whether a fetch starts, waits or is refused, and the
// end of one returns those that may start in its place. The watch is told the announced length
// once and is then asked again and again with the bytes so far; an empty answer means go on. Both
// remember earlier calls, so the order of the steps matters.
TEST(FetchSlotsTest, AStalledHostHoldsOneSlotWhileOthersGoOn) {
  TFetchSlots slots;
  auto add = [&](const std::string& url) { return slots.Add({url, url, 0}); };
  // Four videos of one host that stalls, then hosts of their own.
  EXPECT_EQ(add("http://a.example/1.flv"), TSlotVerdict::Start);
  // Hosts are compared without regard to case or a user name, but the port counts.
  EXPECT_EQ(add("http://A.example/2.flv"), TSlotVerdict::Wait);
  EXPECT_EQ(add("http://user@a.example/3.flv"), TSlotVerdict::Wait);
  EXPECT_EQ(add("http://a.example/4.flv"), TSlotVerdict::Wait);
  EXPECT_EQ(add("http://a.example:8080/5.flv"), TSlotVerdict::Start);  // another server
  EXPECT_EQ(add("http://b.example/1.flv"), TSlotVerdict::Start);
  EXPECT_EQ(add("https://c.example/1.flv"), TSlotVerdict::Start);
  EXPECT_EQ(add("http://d.example/1.flv"), TSlotVerdict::Wait);  // all four slots taken

  // A slot that frees goes to the first waiting fetch whose host has none.
  std::vector<TFetchRequest> next = slots.Ended("http://b.example/1.flv");
  ASSERT_EQ(next.size(), 1u);
  EXPECT_EQ(next[0].UrlUtf8, "http://d.example/1.flv");
  // Three of this host wait, yet only the first in line starts, as it takes the host's one slot
  // again.
  next = slots.Ended("http://a.example/1.flv");
  ASSERT_EQ(next.size(), 1u);
  EXPECT_EQ(next[0].UrlUtf8, "http://A.example/2.flv");
  EXPECT_TRUE(slots.Ended("http://c.example/1.flv").empty());  // only a's wait
  EXPECT_EQ(add("http://e.example/1.flv"), TSlotVerdict::Start);

  // Two fetches of this host still wait, so this fills the line to its last place and the next one
  // is refused.
  for (size_t i = 0; i < TFetchSlots::kMaxWaiting - 2; ++i) add("http://a.example/more" + std::to_string(i));
  EXPECT_EQ(add("http://a.example/last.flv"), TSlotVerdict::Refused);
}

TEST(FetchWatchTest, StopsWhenNothingComesOrTooMuchCame) {
  const TSteadyTime start{};
  TFetchWatch watch(start, 30s, 1000);
  EXPECT_EQ(watch.Answered(std::nullopt), "");
  EXPECT_EQ(watch.Check(0, start + 29s), "");
  EXPECT_EQ(watch.Check(10, start + 50s), "");  // something came: the time starts again
  EXPECT_EQ(watch.Check(10, start + 79s), "");
  // Counted from the last byte at 50 s: 79 s is 29 seconds of silence, 80 s is the full 30.
  EXPECT_EQ(watch.Check(10, start + 80s), "nothing came for 30 seconds");
  // Exactly the limit is still allowed; one byte more stops it.
  EXPECT_EQ(watch.Check(1000, start + 81s), "");
  EXPECT_EQ(watch.Check(1001, start + 81s), "it is larger than the cache's limit of 1000 bytes");

  TFetchWatch announced(start, 30s, 1000);
  EXPECT_NE(announced.Answered(1001), "");  // stops before any of it is written
  EXPECT_EQ(TFetchWatch(start, 30s, 1000).Answered(1000), "");
}

TEST(FetchWatchTest, StopsWhenWhatComesCrawls) {
  const TSteadyTime start{};
  struct TStep {
    int Second;
    uint64_t Received;
    const char* Why;  // what Check says then
  };
  struct TCase {
    const char* Name;
    // One KB is 1024 bytes, so 60 seconds need 61440. In the last case 120000 bytes at 61 s pass
    // and a new minute begins; at 121 s only 122000 - 120000 = 2000 have been added. The check at
    // 90 s comes too early to judge.
    std::vector<TStep> Steps;
  } cases[] = {
      {"a byte every 20 s",
       {{20, 1, ""}, {40, 2, ""}, {60, 3, ""},
        {80, 4, "it crawled: 4 bytes came in 60 seconds, less than 1 KB a second"}}},
      {"1 KB a second, the least that goes on", {{1, 1024, ""}, {31, 31 * 1024, ""}, {61, 61 * 1024, ""},
                                                {121, 121 * 1024, ""}, {181, 181 * 1024, ""}}},
      {"a slow answer, then fast", {{25, 0, ""}, {26, 500000, ""}, {86, 600000, ""}, {146, 700000, ""}}},
      {"fast, then slow", {{1, 100000, ""}, {61, 120000, ""}, {90, 121000, ""},
                           {121, 122000, "it crawled: 2000 bytes came in 60 seconds, less than 1 KB a second"}}},
  };
  for (const TCase& test : cases) {
    // The limit is far above every count below, so size never stops these.
    TFetchWatch watch(start, 30s, 1000000000);
    watch.Answered(std::nullopt);
    for (const TStep& step : test.Steps)
      EXPECT_EQ(watch.Check(step.Received, start + std::chrono::seconds(step.Second)), step.Why)
          << test.Name << " at " << step.Second << " s";
  }
  // Tests may judge the rate over a shorter time.
  TFetchWatch shortened(start, 30s, 1000000000, 2s);
  EXPECT_EQ(shortened.Check(10, start + 1s), "");
  // Judged from the first bytes at 1 s: 20 bytes in 2 seconds, where 2048 are needed.
  EXPECT_EQ(shortened.Check(20, start + 3s), "it crawled: 20 bytes came in 2 seconds, less than 1 KB a second");
}

TEST(FetchWatchTest, OnlyAnsweredStreamsWithoutALengthEndWithTheirPage) {
  const TSteadyTime start{};
  // One never answered, one answered without a length, one with 500 bytes announced.
  TFetchWatch unanswered(start, 30s, 1000), stream(start, 30s, 1000), file(start, 30s, 1000);
  stream.Answered(std::nullopt);
  file.Answered(500);
  EXPECT_FALSE(unanswered.EndsWithPage());
  EXPECT_TRUE(stream.EndsWithPage());
  EXPECT_FALSE(file.EndsWithPage());
}

TEST(FetchWatchTest, TestsMayShortenTheStallTime) {
  struct Case {
    const char* Value;
    int Seconds;
  };
  // Zero, 31, an empty value and trailing letters all fall back to 30, so the variable can shorten
  // the time but not lengthen it.
  for (const Case& c : {Case{nullptr, 30}, Case{"2", 2}, Case{"30", 30}, Case{"0", 30}, Case{"31", 30},
                        Case{"2s", 30}, Case{"", 30}}) {
    if (c.Value) {
      setenv("TAVIKON_TEST_STALL_SECONDS", c.Value, 1);
    } else {
      unsetenv("TAVIKON_TEST_STALL_SECONDS");
    }
    EXPECT_EQ(FetchStallTime().count(), c.Seconds) << (c.Value ? c.Value : "unset");
  }
  // The environment belongs to the whole process, so later tests would see the value.
  unsetenv("TAVIKON_TEST_STALL_SECONDS");
}

}  // namespace
}  // namespace tavikon
