#pragma once
// Adding (or replacing) one entry in a store: the file copied into a cache
// folder, room made within the cache's limits, the record written, the
// replaced entry's file let go.

#include <optional>
#include <string>

#include "CachedFile.h"
#include "Store.h"

namespace tavikon::urlcache {

struct TCommit {
  std::string Url;                       // in the code page
  std::optional<TCachedFile> Copy;  // the file, already in a cache folder, if any
  uint64_t ExpireTime = 0;               // FILETIME
  uint64_t LastModified = 0;             // FILETIME
  uint32_t EntryType = 0;
  std::optional<std::string> HeaderInfo;
  std::string Extension;  // as the caller gave it; empty for none
};

// Changes the (mapped) store in place. On failure the index holds the
// entries it held before (less any that made room) and the copy is gone;
// on success the replaced entry's file is gone.
TErrorCode CommitEntry(TStore& store, const TContainer& container, const TCommit& commit);

}  // namespace tavikon::urlcache
