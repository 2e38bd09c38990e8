#include "Commit.h"

#include <unistd.h>

#include "FileTime.h"
#include "Layout.h"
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

}  // namespace

TErrorCode CommitEntry(TStore& store, const TContainer& container, const TCommit& commit,
                       TCommitResult& result) {
  TUrlRecord entry;
  entry.Url = commit.Url;
  entry.Folder = NoFolder;
  if (commit.SourceUtf8) {
    TCachedFile copy;
    if (TErrorCode error = CopyIntoCache(store, container, *commit.SourceUtf8, entry.Url, commit.Extension, copy))
      return error;
    result.Copy = copy;
    entry.HasFile = true;
    entry.FileName = copy.FileName;
    entry.Folder = copy.Folder;
    entry.Size = copy.Size;
    entry.FileWrite = DosFromFileTime(copy.WriteTime);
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

  if (auto previous = store.Find(entry.Url)) {
    entry.HitRate = previous->Record.HitRate + 1;
    entry.ExemptDelta = previous->Record.ExemptDelta;
    if (previous->Record.HasFile)
      result.ReplacedFileUtf8 = LocalFileNameUtf8(container, *store.Header(), previous->Record);
    store.Remove(*previous);
  }
  if ((entry.EntryType & STICKY_CACHE_ENTRY) && entry.ExemptDelta == 0) entry.ExemptDelta = DefaultExemptDelta;
  TErrorCode error = store.Add(entry);
  if (error) UndoCommit(result);
  return error;
}

void FinishCommit(const TCommitResult& result) {
  // The old file may have gone missing and its name been taken by the copy.
  if (!result.ReplacedFileUtf8.empty() && (!result.Copy || result.Copy->PathUtf8 != result.ReplacedFileUtf8))
    unlink(result.ReplacedFileUtf8.c_str());
}

void UndoCommit(const TCommitResult& result) {
  if (result.Copy) unlink(result.Copy->PathUtf8.c_str());
}

}  // namespace tavikon::urlcache
