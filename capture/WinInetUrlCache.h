#pragma once
// IUrlCache over the URL-cache library the program loads from its folder.
// Safe to use from any thread once the library was probed (the program does
// that at start): the library locks the container itself.

#include "capture/UrlCache.h"

namespace tavikon {

class TWinInetUrlCache : public IUrlCache {
 public:
  // ERROR_FILE_NOT_FOUND (2) when the library or its commit is missing.
  uint32_t Commit(const TCacheCommit& commit) override;
  std::optional<TCachedEntry> Find(const std::string& urlGb18030) override;
  // SizeLimit: the library has no call that tells its container's limit
  // yet, so none is told.
};

}  // namespace tavikon
