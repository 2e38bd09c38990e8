/*
 * Answers whether a URL should be fetched, from three records asked in turn: fetches in flight,
 * recent failures, then the cache. A Fetch verdict leaves the URL in flight until Finished is
 * called for it, so a caller that skips Finished blocks that URL for the ledger's lifetime.
 */
#include "capture/FetchLedger.h"

namespace tavikon {
namespace {

// The ledger's memory stays small however long the program browses.
constexpr size_t kMaxRemembered = 4096;

template <typename TMap>
void Bound(TMap& map) {
  // Clearing forgets rests still running, so those URLs may be tried again early; the map peaks at
  // 4097 entries.
  if (map.size() > kMaxRemembered) map.clear();
}

}  // namespace

TFetchVerdict TFetchLedger::Consider(const std::string& urlGb18030, const TValidators& validators, time_t now) {
  if (FInFlight.count(urlGb18030)) return TFetchVerdict::InFlight;
  auto failed = FFailedAt.find(urlGb18030);
  if (failed != FFailedAt.end()) {
    // A failure at 1000 rests through 1029. From 1030 on, or when the clock was set back below
    // 1000, the record is dropped.
    if (now - failed->second < kRestAfterFailure && now >= failed->second) return TFetchVerdict::Resting;
    FFailedAt.erase(failed);
  }
  if (CompleteInCache(urlGb18030, validators)) return TFetchVerdict::Cached;
  FInFlight.insert(urlGb18030);
  return TFetchVerdict::Fetch;
}

void TFetchLedger::Finished(const std::string& urlGb18030, bool committed, time_t now) {
  FInFlight.erase(urlGb18030);
  if (!committed) {
    Bound(FFailedAt);
    FFailedAt[urlGb18030] = now;
  }
}

bool TFetchLedger::CompleteInCache(const std::string& urlGb18030, const TValidators& validators) {
  // Asked every time: the user may have deleted the entry since.
  std::optional<TCachedEntry> entry = FCache.Find(urlGb18030);
  return entry && CompleteCopyOf(validators, entry->HeaderText, entry->Size);
}

}  // namespace tavikon
