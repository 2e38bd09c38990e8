#pragma once
// When a media fetch in the background stops before it is whole: when
// nothing has come for a while (a stalled server), when what comes crawls
// (less than 1 KB a second over a minute), when it passes what the
// cache can keep, or, for a stream that announced no length (a live one,
// which never ends), when the page it was asked for on is left. What it got
// is then dropped.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace tavikon {

using TSteadyTime = std::chrono::steady_clock::time_point;

// How long a fetch may receive nothing: 30 seconds. The tests shorten it
// with TAVIKON_TEST_STALL_SECONDS (whole seconds, 1 to 30), which is for
// them alone.
std::chrono::seconds FetchStallTime();

// A fetch that has begun to receive and then receives less than this many
// bytes a second over kFetchCrawlTime stops: a server that sends a byte now
// and then would otherwise hold it for days.
inline constexpr uint64_t kFetchCrawlBytesPerSecond = 1024;
inline constexpr std::chrono::seconds kFetchCrawlTime{60};

// The most a fetch takes when the cache tells no limit of its own: the most
// any new container is given.
inline constexpr uint64_t kFetchBoundWithoutLimit = 4ull * 1024 * 1024 * 1024;

class TFetchWatch {
 public:
  // crawl is the time over which the rate is judged (shorter in tests).
  TFetchWatch(TSteadyTime started, std::chrono::seconds stall, uint64_t maxBytes,
              std::chrono::seconds crawl = kFetchCrawlTime)
      : FLastProgress(started), FStall(stall), FMaxBytes(maxBytes), FCrawl(crawl) {}

  // The response has come, with the length of the whole file it announced
  // (none for a stream of unknown length). "" to go on, or why to stop.
  std::string Answered(std::optional<uint64_t> announced);
  // received bytes have come so far. "" to go on, or why to stop.
  std::string Check(uint64_t received, TSteadyTime now);
  // Whether the fetch stops when its page is left: its response came and
  // said no length. (One whose response has not come is judged when it
  // comes.)
  bool EndsWithPage() const { return FAnswered && !FAnnounced; }

 private:
  std::string TooLarge() const;

  TSteadyTime FLastProgress;
  uint64_t FReceived = 0;
  std::chrono::seconds FStall;
  uint64_t FMaxBytes;
  std::chrono::seconds FCrawl;
  // Where the rate's time began (the first byte, then every crawl time) and
  // what had come by then.
  std::optional<TSteadyTime> FRateFrom;
  uint64_t FRateReceived = 0;
  bool FAnswered = false;
  std::optional<uint64_t> FAnnounced;
};

}  // namespace tavikon
