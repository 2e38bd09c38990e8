#pragma once
// One enumeration of the cache: a snapshot of the index taken under the
// lock when it starts, walked entry by entry without touching the file
// again, so the entries always come from one consistent state.

#include <optional>
#include <string>
#include <vector>

#include "Container.h"
#include "Index.h"
#include "Store.h"
#include "wininet.h"

namespace tavikon::urlcache {

// Which entries a search pattern selects. WinINet picks a container by its
// prefix: no pattern is every container, "" the content container (plain
// URLs), "Visited:" history and "Cookie:" cookies. One index holds them all
// here, so "" selects the entries with neither prefix, and any other pattern
// the entries whose URL starts with it.
bool MatchesPattern(const std::optional<std::string>& pattern, const std::string& url);

// The entry type shares a bit with the filter, or the filter is 0.
bool PassesFilter(DWORD filter, DWORD entryType);

class TEnumeration {
 public:
  TEnumeration(TContainer container, TIndex snapshot, std::optional<std::string> pattern, DWORD filter);
  TEnumeration(const TEnumeration&) = delete;
  TEnumeration& operator=(const TEnumeration&) = delete;

  // The next entry by the two-call protocol: with a buffer too small (or
  // none) the needed size is set and the same entry is offered again on the
  // next call. ERROR_NO_MORE_ITEMS after the last one, when the snapshot is
  // let go.
  DWORD Next(INTERNET_CACHE_ENTRY_INFOA* info, DWORD* size);

 private:
  TContainer FContainer;
  TIndex FSnapshot;
  TStore FStore;
  std::optional<std::string> FPattern;
  DWORD FFilter;
  std::vector<uint32_t> FTargets;
  size_t FCursor = 0;
};

}  // namespace tavikon::urlcache
