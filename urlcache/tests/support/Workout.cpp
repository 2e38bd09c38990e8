/*
 * Lists and deletes cache entries through the WinINet calls. ListEntries asks for the size of each
 * entry, fetches it into a buffer of that size, and has Copy move it into a TListedEntry before
 * the buffer is used again. WorkOutContainer writes the given bytes as a container, lists it twice
 * with different filters, and picks the URL to delete from the first listing.
 */
#include "Workout.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace tavikon::urlcache::testing {

namespace {

// The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
uint64_t Ticks(FILETIME time) { return time.dwLowDateTime | (uint64_t(time.dwHighDateTime) << 32); }

TListedEntry Copy(const INTERNET_CACHE_ENTRY_INFOA& info) {
  TListedEntry entry;
  if (info.lpszSourceUrlName) entry.Url = info.lpszSourceUrlName;
  if (info.lpszLocalFileName) entry.LocalFileName = info.lpszLocalFileName;
  // Copied by length, so the header text needs no terminator.
  if (info.lpHeaderInfo) entry.HeaderInfo.assign(info.lpHeaderInfo, info.dwHeaderInfoSize);
  if (info.lpszFileExtension) entry.Extension = info.lpszFileExtension;
  entry.Type = info.CacheEntryType;
  entry.Size = info.dwSizeLow | (uint64_t(info.dwSizeHigh) << 32);
  entry.LastModified = Ticks(info.LastModifiedTime);
  entry.LastAccess = Ticks(info.LastAccessTime);
  entry.Expire = Ticks(info.ExpireTime);
  entry.LastSync = Ticks(info.LastSyncTime);
  entry.ExemptDelta = info.dwExemptDelta;
  return entry;
}

}  // namespace

std::vector<TListedEntry> ListEntries(const char* pattern, DWORD filter, DWORD* lastError) {
  std::vector<TListedEntry> entries;
  DWORD size = 0;
  FindFirstUrlCacheEntryExA(pattern, 0, filter, 0, nullptr, &size, nullptr, nullptr, nullptr);
  // uint64_t elements keep the structure aligned. The extra one means data() has storage even for
  // size 0; size 100 gives 14 elements, or 112 bytes.
  std::vector<uint64_t> buffer((size + 7) / 8 + 1);
  auto* info = reinterpret_cast<INTERNET_CACHE_ENTRY_INFOA*>(buffer.data());
  HANDLE handle = FindFirstUrlCacheEntryExA(pattern, 0, filter, 0, size ? info : nullptr, &size, nullptr,
                                            nullptr, nullptr);
  if (!handle) {
    if (lastError) *lastError = GetLastError();
    return entries;
  }
  entries.push_back(Copy(*info));
  for (;;) {
    size = 0;
    FindNextUrlCacheEntryExA(handle, nullptr, &size, nullptr, nullptr, nullptr);
    // assign may move the storage, so info has to be taken again on each pass.
    buffer.assign((size + 7) / 8 + 1, 0);
    info = reinterpret_cast<INTERNET_CACHE_ENTRY_INFOA*>(buffer.data());
    if (!FindNextUrlCacheEntryExA(handle, info, &size, nullptr, nullptr, nullptr)) break;
    entries.push_back(Copy(*info));
  }
  // Read before FindCloseUrlCache, which could replace the code that ended the walk.
  if (lastError) *lastError = GetLastError();
  FindCloseUrlCache(handle);
  return entries;
}

void WorkOutContainer(const uint8_t* data, size_t size, const std::string& folder) {
  // The 1 overwrites a folder set by an earlier call in the same process.
  setenv("TAVIKON_URLCACHE", folder.c_str(), 1);
  std::string path = folder + "/index.dat";
  if (FILE* file = std::fopen(path.c_str(), "wb")) {
    // With size 0 nothing is written and index.dat is left empty, so data may then be null.
    if (size) std::fwrite(data, 1, size, file);
    std::fclose(file);
  }
  auto entries = ListEntries(nullptr, 0);
  ListEntries("", 0x300035);
  DeleteUrlCacheEntryA(entries.empty() ? "http://example.com/" : entries.front().Url.c_str());
}

}  // namespace tavikon::urlcache::testing
