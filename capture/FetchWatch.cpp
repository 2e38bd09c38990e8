/*
 * Judges a running fetch from the byte totals and times its caller passes in; it has no timer, so
 * Check must also be called while nothing arrives, or a stall goes unnoticed. Once a method
 * returns a reason, stopping is up to the caller.
 */
#include "capture/FetchWatch.h"

#include <charconv>
#include <cstdlib>
#include <cstring>

namespace tavikon {
namespace {

constexpr std::chrono::seconds kStallTime{30};

}  // namespace

std::chrono::seconds FetchStallTime() {
  const char* text = std::getenv("TAVIKON_TEST_STALL_SECONDS");
  int seconds = 0;
  if (text == nullptr) return kStallTime;
  auto [end, error] = std::from_chars(text, text + std::strlen(text), seconds);
  // The whole text must be a number in range: "5s", "0" and "31" all fall back to 30 seconds.
  if (error != std::errc() || *end != '\0' || seconds < 1 || seconds > kStallTime.count()) return kStallTime;
  return std::chrono::seconds(seconds);
}

std::string TFetchWatch::TooLarge() const {
  return "it is larger than the cache's limit of " + std::to_string(FMaxBytes) + " bytes";
}

std::string TFetchWatch::Answered(std::optional<uint64_t> announced) {
  FAnswered = true;
  FAnnounced = announced;
  return announced && *announced > FMaxBytes ? TooLarge() : "";
}

std::string TFetchWatch::Check(uint64_t received, TSteadyTime now) {
  if (received > FMaxBytes) return TooLarge();
  if (received == FReceived) {
    if (now - FLastProgress >= FStall) return "nothing came for " + std::to_string(FStall.count()) + " seconds";
  } else {
    if (!FRateFrom) {
      // The rate is judged from the first byte on; before it, the stall time is the rule.
      FRateFrom = now;
      // Taken before FReceived is updated, so the first bytes count towards the first period.
      FRateReceived = FReceived;
    }
    FReceived = received;
    FLastProgress = now;
  }
  if (FRateFrom && now - *FRateFrom >= FCrawl) {
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now - *FRateFrom);
    uint64_t came = received - FRateReceived;
    // Over exactly 60 seconds, 61440 bytes pass and 61439 stop the fetch. A period that passes
    // starts a new one, so an early burst cannot make up for a later crawl.
    if (came < kFetchCrawlBytesPerSecond * static_cast<uint64_t>(seconds.count()))
      return "it crawled: " + std::to_string(came) + " bytes came in " + std::to_string(seconds.count()) +
             " seconds, less than 1 KB a second";
    FRateFrom = now;
    FRateReceived = received;
  }
  return "";
}

}  // namespace tavikon
