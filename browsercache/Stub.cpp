// Placeholders until the readers land: every folder reads as empty.
#include "browsercache/BrowserCacheEntry.h"

namespace tavikon {

std::vector<TBrowserCacheEntry> ListChromiumCache(const std::string&) { return {}; }
std::vector<TBrowserCacheEntry> ListFirefoxCache(const std::string&) { return {}; }
std::optional<EBrowserKind> DetectBrowserCache(const std::string&) { return std::nullopt; }
bool CopyBrowserCacheBody(const TBrowserCacheEntry&, const std::string&, std::string* error) {
  if (error) *error = "not implemented";
  return false;
}

}  // namespace tavikon
