#pragma once
// The URL-cache library as the enumerator reaches it: loaded at run time from
// the program folder, so that the program still starts (and lists nothing)
// when the library is missing.

#include <string>

#include "wininet.h"

namespace tavikon {

// The library functions the enumerator calls, valid while WinInetFound().
struct TWinInetFunctions {
  decltype(&::FindFirstUrlCacheEntryExA) FindFirstUrlCacheEntryExA = nullptr;
  decltype(&::FindNextUrlCacheEntryExA) FindNextUrlCacheEntryExA = nullptr;
  decltype(&::FindCloseUrlCache) FindCloseUrlCache = nullptr;
  decltype(&::DeleteUrlCacheEntryA) DeleteUrlCacheEntryA = nullptr;
  // Only the browser's capture commits; a library without it still lists.
  decltype(&::CommitUrlCacheEntryA) CommitUrlCacheEntryA = nullptr;
  // The exempt time of the capture's sticky entries; a library without it
  // keeps them for its default time.
  decltype(&::SetUrlCacheEntryInfoA) SetUrlCacheEntryInfoA = nullptr;
  // The container's size limit, which bounds what the capture fetches; a
  // library without it sets no bound.
  decltype(&::GetUrlCacheConfigInfoA) GetUrlCacheConfigInfoA = nullptr;
  // The library's own thread-local last error: the reason its calls failed.
  decltype(&::GetLastError) GetLastError = nullptr;
};

// Loads "wininet.dll" (libwininet.so in the program folder) and checks that it
// has the cache-group and enumeration exports a WinINet provides, plus those
// the enumerator calls. Only success is remembered: after a failure every
// call tries again. Runs once at program start as well.
bool ProbeWinInet();

// True once a probe has succeeded.
bool WinInetFound();

// The functions of the probed library. Call only after ProbeWinInet()
// returned true.
const TWinInetFunctions& WinInet();

// For tests and the benchmark: probe the library at this path (UTF-8) from now
// on instead of the one in the program folder, forgetting an earlier success.
// The library loaded before stays loaded.
void OverrideWinInetLibraryPath(const std::string& pathUtf8);

}  // namespace tavikon
