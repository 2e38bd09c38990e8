#pragma once
// Adding (or replacing) one entry in a store: the file copied into a cache
// folder, the record written, the replaced entry and file let go.

#include <optional>
#include <string>

#include "CachedFile.h"
#include "Store.h"

namespace tavikon::urlcache {

struct TCommit {
  std::string Url;                       // GBK
  std::optional<std::string> SourceUtf8;  // the file to cache, if any
  uint64_t ExpireTime = 0;               // FILETIME
  uint64_t LastModified = 0;             // FILETIME
  uint32_t EntryType = 0;
  std::optional<std::string> HeaderInfo;
  std::string Extension;  // as the caller gave it; empty for none
};

struct TCommitResult {
  std::optional<TCachedFile> Copy;
  std::string ReplacedFileUtf8;  // the old entry's file, removed once the index is saved
};

// Changes the store in memory; on failure nothing stays on disk either.
TErrorCode CommitEntry(TStore& store, const TContainer& container, const TCommit& commit,
                       TCommitResult& result);
// After the index was saved: the replaced entry's file goes.
void FinishCommit(const TCommitResult& result);
// After the index could not be saved: the new copy goes.
void UndoCommit(const TCommitResult& result);

}  // namespace tavikon::urlcache
