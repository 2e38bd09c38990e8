#pragma once
// Which media files are being fetched whole, and whether another response
// for a URL calls for a fetch: one fetch per URL at a time, none while the
// cache holds a complete copy with the same validators, and a URL whose
// fetch just failed rests a while, so a player's many range requests to a
// refusing server do not start a fetch each.

#include <ctime>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "capture/UrlCache.h"
#include "capture/Validators.h"

namespace tavikon {

enum class TFetchVerdict { Fetch, InFlight, Cached, Resting };

class TFetchLedger {
 public:
  static constexpr time_t kRestAfterFailure = 30;

  explicit TFetchLedger(IUrlCache& cache) : FCache(cache) {}

  // For a response (or an <embed> source, with no validators) of url (the
  // cache's key, GB18030): Fetch marks it in flight, the caller then fetches and
  // reports Finished.
  TFetchVerdict Consider(const std::string& urlGb18030, const TValidators& validators, time_t now);
  // The fetch of url ended, committed or not.
  void Finished(const std::string& urlGb18030, bool committed, time_t now);

 private:
  // Whether the cache holds a complete copy.
  bool CompleteInCache(const std::string& urlGb18030, const TValidators& validators);

  IUrlCache& FCache;
  std::set<std::string> FInFlight;
  std::map<std::string, time_t> FFailedAt;
};

}  // namespace tavikon
