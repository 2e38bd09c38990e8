#pragma once
// The caches the real browsers wrote (data/), and what the tests do with
// them: copy one to change it, list one by the paths of its URLs.

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "browsercache/BrowserCacheEntry.h"

namespace tavikon::browsercache::testing {

inline std::string DataPath(const std::string& name) { return std::string(TAVIKON_BROWSER_CACHES) + "/" + name; }

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::vector<TBrowserCacheEntry> ListCache(EBrowserKind kind, const std::string& folder) {
  return kind == EBrowserKind::Chromium ? ListChromiumCache(folder) : ListFirefoxCache(folder);
}

// The entries by the path of their URL ("/clip.mp4"); the tests' server
// ran on a port of the moment.
inline std::map<std::string, TBrowserCacheEntry> ByPath(const std::vector<TBrowserCacheEntry>& entries) {
  std::map<std::string, TBrowserCacheEntry> byPath;
  for (const TBrowserCacheEntry& entry : entries) {
    const size_t slash = entry.Url.find('/', entry.Url.find("://") + 3);
    byPath[slash == std::string::npos ? entry.Url : entry.Url.substr(slash)] = entry;
  }
  return byPath;
}

inline const char* FolderOf(EBrowserKind kind) { return kind == EBrowserKind::Chromium ? "chromium" : "firefox"; }

// A copy of one of the real caches, to damage.
inline void CopyCache(EBrowserKind kind, const std::string& to) {
  std::filesystem::copy(DataPath(FolderOf(kind)), to, std::filesystem::copy_options::recursive);
}

// The file of an entry that ends with `suffix` ("_0", "_s"; "" for Firefox's one file).
inline std::string FileOf(const TBrowserCacheEntry& entry, const std::string& suffix) {
  for (const std::string& file : entry.Files)
    if (file.size() >= suffix.size() && file.compare(file.size() - suffix.size(), suffix.size(), suffix) == 0)
      return file;
  return "";
}

}  // namespace tavikon::browsercache::testing
