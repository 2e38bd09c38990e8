#include "cache/BrowserCacheFolders.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>

namespace tavikon {
namespace {

namespace fs = std::filesystem;

// A place that a browser's cache and configuration live under: the user's
// own home, a snap's common folder or a Flatpak app's folder, each with
// cache and configuration homes of its own.
struct TAppHome {
  std::string Root;
  std::string Cache;
  std::string Config;
};

// A cache folder's names below a Chromium cache home that are looked at: the
// browser's own folder ("chromium") or a maker's folder with the browser in
// it ("BraveSoftware/Brave-Browser"). A maker's folder holds a few browsers;
// one with more subfolders than this is some other program's cache, not
// worth listing.
constexpr size_t kMaxMakerFolders = 8;

bool IsDirectory(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// The subfolders of a folder by name, sorted so the order never depends on
// the file system's.
std::vector<std::string> Subfolders(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (it->is_directory(error) && !it->is_symlink(error)) names.push_back(it->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string EnvironmentFolder(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] == '/' ? std::string(value) : std::string();
}

std::vector<TAppHome> AppHomes(const TUserFolders& user) {
  std::vector<TAppHome> homes{{user.Home, user.CacheHome, user.ConfigHome}};
  if (user.Home.empty()) return homes;
  for (const std::string& snap : Subfolders(user.Home + "/snap")) {
    const std::string root = user.Home + "/snap/" + snap + "/common";
    homes.push_back({root, root + "/.cache", root + "/.config"});
  }
  for (const std::string& app : Subfolders(user.Home + "/.var/app")) {
    const std::string root = user.Home + "/.var/app/" + app;
    homes.push_back({root, root + "/cache", root + "/config"});
  }
  return homes;
}

// "rest" when `path` lies below `folder` ("folder/rest"), else nothing.
std::optional<std::string> Below(const std::string& path, const std::string& folder) {
  if (folder.empty() || path.size() <= folder.size() + 1 || !path.starts_with(folder) || path[folder.size()] != '/')
    return std::nullopt;
  return path.substr(folder.size() + 1);
}

std::string ParentOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

// --- Chromium ---------------------------------------------------------------

// The name a user knows a Chromium-family browser by, from its cache
// folder's name below the cache home.
std::string ChromiumBrowserName(std::string_view relative) {
  struct TKnown {
    std::string_view Prefix;
    std::string_view Name;
  };
  static constexpr TKnown kKnown[] = {
      {"chromium", "Chromium"},        {"google-chrome", "Google Chrome"},
      {"BraveSoftware", "Brave"},      {"microsoft-edge", "Microsoft Edge"},
      {"vivaldi", "Vivaldi"},          {"opera", "Opera"},
      {"yandex-browser", "Yandex Browser"},
  };
  for (const TKnown& known : kKnown)
    if (relative.starts_with(known.Prefix)) return std::string(known.Name);
  return std::string(relative.substr(0, relative.find('/')));
}

// The user-data folder that belongs to a cache folder `relative` below the
// home's cache home: the same name below its configuration home (the snap
// keeps it in its common folder itself). The first that exists; the
// configuration home's when none does.
std::string ChromiumUserData(const TAppHome& home, const std::string& relative) {
  for (const std::string& candidate : {home.Config + "/" + relative, home.Root + "/" + relative})
    if (IsDirectory(candidate)) return candidate;
  return home.Config + "/" + relative;
}

TBrowserCacheFolder ChromiumFolder(std::string path, std::string userData, std::string name) {
  return {EBrowserKind::Chromium, std::move(path), std::move(userData) + "/SingletonLock", std::move(name)};
}

// Every profile of the browser whose user data is `relative` below the
// cache home: <Profile>/Cache/Cache_Data.
void AddChromiumProfiles(const TAppHome& home, const std::string& relative, std::vector<TBrowserCacheFolder>& out) {
  const std::string browserCache = home.Cache + "/" + relative;
  for (const std::string& profile : Subfolders(browserCache)) {
    const std::string cache = browserCache + "/" + profile + "/Cache/Cache_Data";
    if (IsDirectory(cache))
      out.push_back(ChromiumFolder(cache, ChromiumUserData(home, relative), ChromiumBrowserName(relative)));
  }
}

// Chromium-family browsers are found by their layout rather than by name:
// a folder of the cache home, or a folder inside one, whose profiles hold
// Cache/Cache_Data.
void AddChromiumCaches(const TAppHome& home, std::vector<TBrowserCacheFolder>& out) {
  for (const std::string& first : Subfolders(home.Cache)) {
    AddChromiumProfiles(home, first, out);
    const std::vector<std::string> inner = Subfolders(home.Cache + "/" + first);
    if (inner.size() > kMaxMakerFolders) continue;
    for (const std::string& second : inner) AddChromiumProfiles(home, first + "/" + second, out);
  }
}

// --- Firefox ----------------------------------------------------------------

// The folders that may hold profiles.ini, newest layout first.
std::vector<std::string> FirefoxRoots(const TAppHome& home) {
  return {home.Config + "/mozilla/firefox", home.Root + "/.mozilla/firefox"};
}

struct TFirefoxProfile {
  std::string Path;
  bool Relative = true;
};

// The profiles that profiles.ini lists ([Profile0], [Profile1], ...).
std::vector<TFirefoxProfile> ReadProfilesIni(const std::string& file) {
  std::vector<TFirefoxProfile> profiles;
  std::ifstream in(file);
  std::string line;
  bool inProfile = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.starts_with("[")) {
      inProfile = line.starts_with("[Profile");
      if (inProfile) profiles.emplace_back();
    } else if (inProfile && line.starts_with("Path=")) {
      profiles.back().Path = line.substr(5);
    } else if (inProfile && line.starts_with("IsRelative=")) {
      profiles.back().Relative = line.substr(11) != "0";
    }
  }
  std::erase_if(profiles, [](const TFirefoxProfile& profile) { return profile.Path.empty(); });
  return profiles;
}

TBrowserCacheFolder FirefoxFolder(std::string path, const std::string& profile) {
  return {EBrowserKind::Firefox, std::move(path), profile + "/lock", "Firefox"};
}

// A profile below a root keeps its cache below the cache home under the
// same name; any profile may keep one in itself (a profile outside the
// roots, or one started with -profile).
void AddFirefoxCaches(const TAppHome& home, std::vector<TBrowserCacheFolder>& out) {
  for (const std::string& root : FirefoxRoots(home)) {
    for (const TFirefoxProfile& profile : ReadProfilesIni(root + "/profiles.ini")) {
      const std::string folder = profile.Relative ? root + "/" + profile.Path : profile.Path;
      std::vector<std::string> caches;
      if (profile.Relative) caches.push_back(home.Cache + "/mozilla/firefox/" + profile.Path + "/cache2");
      caches.push_back(folder + "/cache2");
      for (const std::string& cache : caches)
        if (IsDirectory(cache)) out.push_back(FirefoxFolder(cache, folder));
    }
  }
}

std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// The lock of a Chromium cache a user named: <user data>/<Profile>/Cache/Cache_Data
// for a browser started with --user-data-dir, or a cache home's folder whose
// user data lies in the matching configuration home.
TBrowserCacheFolder NamedChromiumCache(const std::string& path, const std::vector<TAppHome>& homes) {
  std::string profile = path;
  for (std::string_view tail : {"/Cache_Data", "/Cache"})
    if (profile.ends_with(tail)) profile.resize(profile.size() - tail.size());
  const std::string browserCache = ParentOf(profile);
  for (const TAppHome& home : homes)
    if (auto relative = Below(browserCache, home.Cache))
      return ChromiumFolder(path, ChromiumUserData(home, *relative), ChromiumBrowserName(*relative));
  return ChromiumFolder(path, browserCache, "Chromium");
}

// The lock of a Firefox cache a user named: the profile of a cache below a
// cache home, when one of the roots holds it; else the folder that holds
// cache2 (a profile started with -profile).
TBrowserCacheFolder NamedFirefoxCache(const std::string& path, const std::vector<TAppHome>& homes) {
  const std::string profileCache = path.ends_with("/cache2") ? ParentOf(path) : path;
  for (const TAppHome& home : homes) {
    if (auto relative = Below(profileCache, home.Cache + "/mozilla/firefox")) {
      for (const std::string& root : FirefoxRoots(home))
        if (IsDirectory(root + "/" + *relative)) return FirefoxFolder(path, root + "/" + *relative);
    }
  }
  return FirefoxFolder(path, profileCache);
}

}  // namespace

TUserFolders UserFoldersFromEnvironment() {
  TUserFolders user;
  user.Home = WithoutTrailingSlashes(EnvironmentFolder("HOME"));
  user.CacheHome = EnvironmentFolder("XDG_CACHE_HOME");
  if (user.CacheHome.empty() && !user.Home.empty()) user.CacheHome = user.Home + "/.cache";
  user.ConfigHome = EnvironmentFolder("XDG_CONFIG_HOME");
  if (user.ConfigHome.empty() && !user.Home.empty()) user.ConfigHome = user.Home + "/.config";
  user.CacheHome = WithoutTrailingSlashes(user.CacheHome);
  user.ConfigHome = WithoutTrailingSlashes(user.ConfigHome);
  return user;
}

std::vector<TBrowserCacheFolder> DiscoverBrowserCaches(const TUserFolders& user) {
  std::vector<TBrowserCacheFolder> found;
  for (const TAppHome& home : AppHomes(user)) {
    if (home.Cache.empty()) continue;
    AddChromiumCaches(home, found);
    AddFirefoxCaches(home, found);
  }
  // Two roots may list the same profile.
  std::vector<TBrowserCacheFolder> unique;
  for (TBrowserCacheFolder& folder : found) {
    auto same = [&](const TBrowserCacheFolder& other) { return other.Path == folder.Path; };
    if (std::none_of(unique.begin(), unique.end(), same)) unique.push_back(std::move(folder));
  }
  return unique;
}

std::optional<TBrowserCacheFolder> NamedBrowserCache(const std::string& path, const TUserFolders& user) {
  std::error_code error;
  const std::string absolute = WithoutTrailingSlashes(fs::absolute(path, error).lexically_normal().string());
  const std::optional<EBrowserKind> kind = DetectBrowserCache(absolute);
  if (!kind) return std::nullopt;
  return BrowserCacheAt(absolute, *kind, user);
}

TBrowserCacheFolder BrowserCacheAt(const std::string& path, EBrowserKind kind, const TUserFolders& user) {
  const std::vector<TAppHome> homes = AppHomes(user);
  return kind == EBrowserKind::Chromium ? NamedChromiumCache(path, homes) : NamedFirefoxCache(path, homes);
}

std::vector<TBrowserCacheFolder> BrowserCacheFolders(std::vector<std::string>* ignored) {
  const TUserFolders user = UserFoldersFromEnvironment();
  const char* named = std::getenv("TAVIKON_BROWSER_CACHES");
  if (named == nullptr) return DiscoverBrowserCaches(user);
  std::vector<TBrowserCacheFolder> folders;
  std::string_view list = named;
  while (!list.empty()) {
    const size_t colon = list.find(':');
    const std::string path(list.substr(0, colon));
    list = colon == std::string_view::npos ? std::string_view() : list.substr(colon + 1);
    if (path.empty()) continue;
    if (auto folder = NamedBrowserCache(path, user)) {
      folders.push_back(std::move(*folder));
    } else if (ignored != nullptr) {
      ignored->push_back(path);
    }
  }
  return folders;
}

bool BrowserRunning(const TBrowserCacheFolder& folder) {
  struct stat status;
  return lstat(folder.LockPath.c_str(), &status) == 0;
}

}  // namespace tavikon
