#pragma once
// IUrlCache over the URL-cache library the program loads from its folder.
// Safe to use from any thread once the library was probed (the program does
// that at start): the library locks the container itself.

#include <cstdint>
#include <mutex>

#include "capture/UrlCache.h"

namespace tavikon {

// The exempt time of the window's videos, in seconds from their last
// access: the largest the container keeps, some 136 years.
inline constexpr uint32_t kExemptForGood = 0xFFFFFFFF;

class TWinInetUrlCache : public IUrlCache {
 public:
  // ERROR_FILE_NOT_FOUND (2) when the library or its commit is missing.
  uint32_t Commit(const TCacheCommit& commit) override;
  std::optional<TCachedEntry> Find(const std::string& urlGb18030) override;
  // The container's limit in bytes; none when the library cannot tell it
  // or the container has none. Asked once: a container keeps the limit its
  // header names, and the index need not be read at every fetch.
  std::optional<uint64_t> SizeLimit() override;

 private:
  std::once_flag FLimitAsked;
  std::optional<uint64_t> FLimit;
};

}  // namespace tavikon
