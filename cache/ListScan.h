#pragma once
// The scan: walks the URL cache, keeps the entries that pass the filter,
// writes the list page Check.htm into the program folder, keeps its lines in
// ListPageText and shows it in the browser.

#include "cache/BrowserEntries.h"
#include "cache/FollowList.h"
#include "cache/IECache.h"
#include "cache/ScanFilter.h"
#include "cache/SharedState.h"
#include "platform/Browser.h"
#include "platform/Shell.h"

namespace tavikon {

struct TScanContext {
  TIECache& Cache;
  const TFilterSettings& Filter;
  IBrowser& Browser;
  ITitle& Title;
  TSharedState& State;
  // The other browsers' caches, listed after the URL cache's entries; none
  // when null.
  TBrowserEntries* BrowserEntries = nullptr;
  // The videos fetched from manifests meanwhile, shown above the entries;
  // none when null.
  const IFollowList* Follows = nullptr;
};

// Runs to completion on the main thread; the other browsers' caches are read
// on a thread of its own meanwhile, and nothing is copied out of them. Throws TError (with the system's
// text) when the page file cannot be written or the size threshold is no
// number; the page is then discarded, ListPageText stays empty and the
// browser stays on the blank black page.
void RefreshList(TScanContext& context);

}  // namespace tavikon
