/*
 * Recounts the cache's usage from its records and evicts entries until byte and block limits are
 * met. TrimCache writes the recount to the header before its loop, because the loop's stop test
 * reads those counters and TStore::Remove lowers them. IsExempt keeps sticky entries out of the
 * candidates while their time runs.
 */
#include "Trim.h"

#include <unistd.h>

#include <algorithm>
#include <unordered_set>

#include "FaultHook.h"
#include "FileTime.h"
#include "wininet.h"

namespace tavikon::urlcache {

namespace {

constexpr uint64_t TicksPerSecond = 10'000'000;

}  // namespace

bool IsExempt(const TUrlRecord& record, uint64_t now) {
  // With ExemptDelta 60 the entry is held for 600,000,000 ticks after LastAccess; at exactly that
  // tick it may go.
  return (record.EntryType & STICKY_CACHE_ENTRY) &&
         now < record.LastAccess + uint64_t(record.ExemptDelta) * TicksPerSecond;
}

size_t TrimCache(TStore& store, const TContainer& container, std::string_view keepUrl, uint64_t maxBytes,
                 uint32_t maxBlocks) {
  auto entries = store.Entries();
  uint64_t cacheUsage = 0, exemptUsage = 0;
  std::unordered_set<uint32_t> seen;
  // These point into entries, which must stay unchanged until the loop below is done.
  std::vector<const TStore::TFound*> candidates;
  uint64_t now = NowFileTime();
  for (const auto& entry : entries) {
    // Two slots naming one record (damage) must not free it twice.
    if (!seen.insert(entry.Record.Offset).second) continue;
    (entry.Record.EntryType & STICKY_CACHE_ENTRY ? exemptUsage : cacheUsage) += entry.Record.Size;
    if (entry.Record.Url != keepUrl && !IsExempt(entry.Record, now)) candidates.push_back(&entry);
  }
  store.SetUsage(cacheUsage, exemptUsage);
  std::sort(candidates.begin(), candidates.end(), [](const TStore::TFound* a, const TStore::TFound* b) {
    // Equal access times fall back to the offset, so the order is fixed although std::sort is not
    // stable.
    return a->Record.LastAccess != b->Record.LastAccess ? a->Record.LastAccess < b->Record.LastAccess
                                                        : a->Record.Offset < b->Record.Offset;
  });
  size_t removed = 0;
  for (const TStore::TFound* candidate : candidates) {
    // Tested before each removal: with maxBytes 100, usage 150 and files of 30 and 40, usage falls
    // to 120, then 80, and the third candidate stays.
    if (store.Header()->CacheUsage <= maxBytes && store.Header()->BlocksInUse <= maxBlocks) break;
    // The entry goes before its file: a crash between them leaves a stray
    // file, never an entry whose file is missing.
    store.Remove(*candidate);
    RemoveCachedFile(container, *store.Header(), candidate->Record);
    FaultPoint();
    ++removed;
  }
  return removed;
}

}  // namespace tavikon::urlcache
