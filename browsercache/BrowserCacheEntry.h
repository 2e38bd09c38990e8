// The media a user's Chromium-family and Firefox browsers keep in their own
// caches, read without writing anything of theirs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavikon {

enum class EBrowserKind { Chromium, Firefox };

struct TBrowserCacheEntry {
  EBrowserKind Kind = EBrowserKind::Chromium;
  std::string Url;             // the URL of the entry's key
  std::string ContentType;     // from the response headers, lower case, without parameters; "" when none
  int Status = 0;              // from the status line
  int64_t LastModified = 0;    // Unix seconds from Last-Modified, 0 when none
  int64_t LastUsed = 0;        // Unix seconds
  uint64_t BodySize = 0;       // whole: the body's size; partial: the bytes from 0 to the first hole
  bool Whole = false;          // the body is complete
  std::vector<std::string> Files;  // the entry's files (UTF-8 paths): what deleting the entry removes
};

// The entries of a Chromium Simple Cache folder (…/Cache/Cache_Data), in no particular order.
std::vector<TBrowserCacheEntry> ListChromiumCache(const std::string& folder);
// The entries of a Firefox cache2 folder (…/cache2, holding entries/).
std::vector<TBrowserCacheEntry> ListFirefoxCache(const std::string& folder);
// Which kind of cache a folder holds, when either.
std::optional<EBrowserKind> DetectBrowserCache(const std::string& folder);
// Copies the body's playable beginning (BodySize bytes) into `destination` (created anew, mode 0600,
// never over an existing file). False, with a reason, when the entry changed since it was listed or
// cannot be read; nothing is left at `destination` then.
bool CopyBrowserCacheBody(const TBrowserCacheEntry& entry, const std::string& destination, std::string* error);

}  // namespace tavikon
