#pragma once
// Where the user's other browsers keep their caches: every Chromium-family
// profile's Cache/Cache_Data and every Firefox profile's cache2, in the
// desktop's usual places, the snap's and Flatpak's; or the folders that
// TAVIKON_BROWSER_CACHES names instead. Each folder comes with the lock that
// its browser holds while it runs, since the browser's files may only be
// removed while it is closed. Paths are UTF-8.

#include <optional>
#include <string>
#include <vector>

#include "browsercache/BrowserCacheEntry.h"

namespace tavikon {

struct TBrowserCacheFolder {
  EBrowserKind Kind = EBrowserKind::Chromium;
  std::string Path;
  // Chromium's SingletonLock in its user-data folder, Firefox's lock in the
  // profile folder; a symbolic link, often dangling.
  std::string LockPath;
  // The browser as the user knows it ("Chromium", "Brave", "Firefox").
  std::string BrowserName;
  bool operator==(const TBrowserCacheFolder&) const = default;
};

// The folders the search starts from: the home folder and the XDG cache and
// configuration homes.
struct TUserFolders {
  std::string Home;
  std::string CacheHome;
  std::string ConfigHome;
};

// $HOME, $XDG_CACHE_HOME (else ~/.cache) and $XDG_CONFIG_HOME (else
// ~/.config); a relative XDG value is ignored, as the XDG rules say.
TUserFolders UserFoldersFromEnvironment();

// Every cache folder of the user's browsers that exists, each once, in a
// fixed order: the desktop's own places first, then the snaps', then
// Flatpak's.
std::vector<TBrowserCacheFolder> DiscoverBrowserCaches(const TUserFolders& user);

// A folder named by the user: its kind from what it holds (nothing when it
// is neither browser's cache) and its lock where that browser keeps it for a
// cache in this place.
std::optional<TBrowserCacheFolder> NamedBrowserCache(const std::string& path, const TUserFolders& user);
// The same for a folder whose kind is known.
TBrowserCacheFolder BrowserCacheAt(const std::string& path, EBrowserKind kind, const TUserFolders& user);

// The folders that this run reads: those TAVIKON_BROWSER_CACHES names (":"
// between them; set and empty for none), else what DiscoverBrowserCaches
// finds. Named folders that hold neither browser's cache go to `ignored`.
std::vector<TBrowserCacheFolder> BrowserCacheFolders(std::vector<std::string>* ignored = nullptr);

// Whether the folder's browser runs: its lock stands (lstat, so a dangling
// link counts).
bool BrowserRunning(const TBrowserCacheFolder& folder);

}  // namespace tavikon
