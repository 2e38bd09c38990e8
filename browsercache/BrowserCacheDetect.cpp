/*
 * Tries the two folder tests in turn, Chromium's first, so a folder that passes both counts as
 * Chromium.
 */
#include "browsercache/BrowserCacheEntry.h"
#include "browsercache/ChromiumSimpleCache.h"
#include "browsercache/FirefoxCache2.h"

namespace tavikon {

std::optional<EBrowserKind> DetectBrowserCache(const std::string& folder) {
  if (browsercache::IsChromiumCacheFolder(folder)) return EBrowserKind::Chromium;
  if (browsercache::IsFirefoxCacheFolder(folder)) return EBrowserKind::Firefox;
  return std::nullopt;
}

}  // namespace tavikon
