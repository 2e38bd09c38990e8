#include "capture/FetchLedger.h"

namespace tavikon {
namespace {

// The ledger's memory stays small however long the program browses.
constexpr size_t kMaxRemembered = 4096;

template <typename TMap>
void Bound(TMap& map) {
  if (map.size() > kMaxRemembered) map.clear();
}

}  // namespace

TFetchVerdict TFetchLedger::Consider(const std::string& urlGbk, const TValidators& validators, time_t now) {
  if (FInFlight.count(urlGbk)) return TFetchVerdict::InFlight;
  auto failed = FFailedAt.find(urlGbk);
  if (failed != FFailedAt.end()) {
    if (now - failed->second < kRestAfterFailure && now >= failed->second) return TFetchVerdict::Resting;
    FFailedAt.erase(failed);
  }
  if (CompleteInCache(urlGbk, validators)) return TFetchVerdict::Cached;
  FInFlight.insert(urlGbk);
  return TFetchVerdict::Fetch;
}

void TFetchLedger::Finished(const std::string& urlGbk, bool committed, time_t now) {
  FInFlight.erase(urlGbk);
  if (!committed) {
    Bound(FFailedAt);
    FFailedAt[urlGbk] = now;
  }
}

bool TFetchLedger::CompleteInCache(const std::string& urlGbk, const TValidators& validators) {
  // Asked every time: the user may have deleted the entry since.
  std::optional<TCachedEntry> entry = FCache.Find(urlGbk);
  return entry && CompleteCopyOf(validators, entry->HeaderText, entry->Size);
}

}  // namespace tavikon
