/*
 * Walks a snapshot of the index one slot target at a time and hands each matching record to the
 * caller's buffer. The constructor collects the targets once; Next then skips unreadable,
 * unmatched or filtered-out records, and moves its cursor past a record only once that has been
 * written.
 */
#include "Enumeration.h"

#include "EntryInfo.h"

namespace tavikon::urlcache {

namespace {
bool StartsWith(const std::string& text, std::string_view prefix) { return text.compare(0, prefix.size(), prefix) == 0; }
}  // namespace

bool MatchesPattern(const std::optional<std::string>& pattern, const std::string& url) {
  if (!pattern) return true;
  if (pattern->empty()) return !StartsWith(url, "Visited:") && !StartsWith(url, "Cookie:");
  return StartsWith(url, *pattern);
}

bool PassesFilter(DWORD filter, DWORD entryType) { return filter == 0 || (entryType & filter) != 0; }

// Fields initialise in declaration order: FStore is built on the snapshot already moved in, and
// FTargets is read through FStore, so those three must stay declared in this order.
TEnumeration::TEnumeration(TContainer container, TIndex snapshot, std::optional<std::string> pattern,
                           DWORD filter)
    : FContainer(std::move(container)),
      FSnapshot(std::move(snapshot)),
      FStore(FSnapshot),
      FPattern(std::move(pattern)),
      FFilter(filter),
      FTargets(FStore.SlotTargets()) {}

DWORD TEnumeration::Next(INTERNET_CACHE_ENTRY_INFOA* info, DWORD* size) {
  for (; FCursor < FTargets.size(); ++FCursor) {
    auto record = FStore.Record(FTargets[FCursor]);
    if (!record || !MatchesPattern(FPattern, record->Url) || !PassesFilter(FFilter, record->EntryType)) continue;
    std::string localFileName = record->HasFile ? LocalFileNameGb18030(FContainer, *FStore.Header(), *record) : "";
    DWORD error = WriteEntryInfo(*record, localFileName, info, size);
    if (error == ERROR_SUCCESS) ++FCursor;
    return error;
  }
  // Done: the snapshot may be large and the handle may live on unclosed.
  FTargets = {};
  // Later calls find no targets left and return the same code again.
  FSnapshot = TIndex();
  return ERROR_NO_MORE_ITEMS;
}

}  // namespace tavikon::urlcache
