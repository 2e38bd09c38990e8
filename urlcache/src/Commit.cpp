#include "Commit.h"

#include "FaultHook.h"
#include "FileTime.h"
#include "Layout.h"
#include "Trim.h"
#include "wininet.h"

namespace tavikon::urlcache {

namespace {

// The type every entry of a container has in WinINet, by URL prefix.
uint32_t DefaultEntryType(std::string_view url) {
  if (url.rfind("Visited:", 0) == 0) return URLHISTORY_CACHE_ENTRY;
  if (url.rfind("Cookie:", 0) == 0) return COOKIE_CACHE_ENTRY;
  return NORMAL_CACHE_ENTRY;
}

// Sticky entries are kept at least a day unless they say otherwise.
constexpr uint32_t DefaultExemptDelta = 86400;
// Each round of making room in a full index frees a tenth of what is in
// use; a record that needs a long run of free blocks may take a few.
constexpr int MaxTrimRounds = 32;
// An entry whose texts would take more than a quarter of the largest index
// is refused before anything makes room for it: it would push out most of
// the cache, or fail after pushing out all of it.
constexpr uint64_t MaxEntryTexts = MaxIndexSize / 4;

TErrorCode Put(TStore& store, const std::optional<TStore::TFound>& previous, const TUrlRecord& entry) {
  return previous ? store.Replace(*previous, entry) : store.Add(entry);
}

// The bytes an entry counts for against the cache limit: sticky entries are
// counted apart (the header's ExemptUsage), and the limit is not theirs.
uint64_t LimitedSize(const TUrlRecord& record) { return record.EntryType & STICKY_CACHE_ENTRY ? 0 : record.Size; }

// Makes room for the entry within the container's cache limit (0: none),
// no more than it needs. The entry counts for no more than the limit.
void KeepToCacheLimit(TStore& store, const TContainer& container, const TUrlRecord& entry,
                      const std::optional<TStore::TFound>& previous) {
  uint64_t limit = store.Header()->CacheLimit;
  if (limit == 0) return;
  uint64_t usage = store.Header()->CacheUsage;
  uint64_t replaced = previous ? LimitedSize(previous->Record) : 0;
  if (usage - std::min(usage, replaced) + LimitedSize(entry) <= limit) return;
  // The replaced entry stays counted until the new one takes its place.
  TrimCache(store, container, entry.Url, limit - LimitedSize(entry) + replaced, UINT32_MAX);
}

}  // namespace

TErrorCode CommitEntry(TStore& store, const TContainer& container, const TCommit& commit) {
  TUrlRecord entry;
  entry.Url = commit.Url;
  entry.Folder = NoFolder;
  const std::optional<TCachedFile>& copy = commit.Copy;
  uint64_t texts = commit.Url.size() + (commit.HeaderInfo ? commit.HeaderInfo->size() : 0) + commit.Extension.size() +
                   (copy ? copy->FileName.size() : 0);
  if (texts > MaxEntryTexts) {
    if (copy) DiscardCopy(container, *copy);
    return ERROR_INVALID_PARAMETER;
  }
  // Larger than the whole cache may be: kept, it would push out every other
  // entry and still pass the limit, so it is refused with nothing removed.
  // A sticky entry pushes nothing out: its size counts apart.
  uint64_t limit = store.Header()->CacheLimit;
  if (copy && limit != 0 && copy->Size > limit && !(commit.EntryType & STICKY_CACHE_ENTRY)) {
    DiscardCopy(container, *copy);
    return ERROR_FILE_TOO_LARGE;
  }
  if (copy) {
    auto folder = FolderIndex(store, copy->FolderName);
    if (!folder) {
      DiscardCopy(container, *copy);
      return ERROR_PATH_NOT_FOUND;
    }
    entry.HasFile = true;
    entry.FileName = copy->FileName;
    entry.Folder = *folder;
    entry.Size = copy->Size;
    entry.FileWrite = DosFromFileTime(copy->WriteTime);
    FaultPoint();
  }
  if (commit.HeaderInfo && !commit.HeaderInfo->empty()) {
    entry.HasHeader = true;
    entry.HeaderInfo = *commit.HeaderInfo;
  }
  if (!commit.Extension.empty()) {
    entry.HasExtension = true;
    entry.Extension = commit.Extension;
  }
  entry.EntryType = commit.EntryType | DefaultEntryType(entry.Url);
  uint64_t now = NowFileTime();
  entry.LastAccess = now;
  entry.LastSync = DosFromFileTime(now);
  entry.LastModified = commit.LastModified;
  entry.Expire = DosFromFileTime(commit.ExpireTime);
  entry.HitRate = 1;

  auto previous = store.Find(entry.Url);
  if (previous) {
    entry.HitRate = previous->Record.HitRate + 1;
    entry.ExemptDelta = previous->Record.ExemptDelta;
  }
  if ((entry.EntryType & STICKY_CACHE_ENTRY) && entry.ExemptDelta == 0) entry.ExemptDelta = DefaultExemptDelta;

  KeepToCacheLimit(store, container, entry, previous);
  TErrorCode error = Put(store, previous, entry);
  // The index is as large as the format allows: older entries make room.
  for (int round = 0; error == ERROR_DISK_FULL && round < MaxTrimRounds; ++round) {
    uint32_t inUse = store.Header()->BlocksInUse;
    if (TrimCache(store, container, entry.Url, UINT64_MAX, inUse - inUse / 10) == 0) break;
    error = Put(store, previous, entry);
  }
  if (error) {
    if (copy) DiscardCopy(container, *copy);
    return error;
  }
  if (previous) {
    const TUrlRecord& old = previous->Record;
    // The old file may have gone missing and its name been taken by the copy.
    bool taken = copy && old.HasFile && old.Folder != NoFolder && old.FileName == copy->FileName &&
                 store.Header()->Folders[old.Folder].Name == copy->FolderName;
    if (!taken) RemoveCachedFile(container, *store.Header(), old);
  }
  return ERROR_SUCCESS;
}

}  // namespace tavikon::urlcache
