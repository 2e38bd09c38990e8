#pragma once
// Drives libwininet.so through its C interface the way the program does.
// Shared by the tests and the fuzz target.

#include <cstdint>
#include <string>
#include <vector>

#include "wininet.h"

namespace tavikon::urlcache::testing {

// One entry as the caller sees it, texts copied out of the buffer.
struct TListedEntry {
  std::string Url;
  std::string LocalFileName;
  std::string HeaderInfo;
  std::string Extension;
  DWORD Type = 0;
  uint64_t Size = 0;
  uint64_t LastModified = 0;
  uint64_t LastAccess = 0;
  uint64_t Expire = 0;
  uint64_t LastSync = 0;
  DWORD ExemptDelta = 0;
};

// Every entry the pattern and filter select, by the two-call protocol, in
// the order the cache gives them. Stops at the first failure other than
// ERROR_NO_MORE_ITEMS; lastError receives the code that ended the walk.
std::vector<TListedEntry> ListEntries(const char* pattern, DWORD filter, DWORD* lastError = nullptr);

// Puts bytes in place as folder/index.dat, points the library at folder,
// lists everything and deletes the first URL listed (or, when nothing is,
// a URL that is not there).
void WorkOutContainer(const uint8_t* data, size_t size, const std::string& folder);

}  // namespace tavikon::urlcache::testing
