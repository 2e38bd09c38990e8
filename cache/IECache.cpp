#include "cache/IECache.h"

#include <memory>

#include "cache/DateTime.h"

namespace tavikon {
namespace {

constexpr uint32_t ErrorFileNotFound = 2;
constexpr uint32_t ErrorNoMoreItems = 259;

// The entry-type bit of each kind, by ordinal.
constexpr uint32_t KindFlags[] = {
    NORMAL_CACHE_ENTRY,    STABLE_CACHE_ENTRY,       STICKY_CACHE_ENTRY,
    COOKIE_CACHE_ENTRY,    URLHISTORY_CACHE_ENTRY,   TRACK_OFFLINE_CACHE_ENTRY,
    TRACK_ONLINE_CACHE_ENTRY, SPARSE_CACHE_ENTRY,    OCX_CACHE_ENTRY,
};

// The source-name pattern of each search pattern. spUrl is an empty string,
// which the library reads differently from no pattern at all.
const char* PatternText(TSearchPattern pattern) {
  switch (pattern) {
    case spCookies: return "Cookie:";
    case spHistory: return "Visited:";
    case spUrl: return "";
    case spAll: break;
  }
  return nullptr;
}

std::string Text(const char* text) { return text == nullptr ? std::string() : std::string(text); }

double DateTimeOf(const FILETIME& time) {
  return FileTimeToDateTime(uint64_t{time.dwHighDateTime} << 32 | time.dwLowDateTime);
}

// A record buffer of exactly the size the library asked for. operator new
// aligns it for the record.
std::unique_ptr<char[]> RecordBuffer(DWORD size) {
  return size == 0 ? nullptr : std::unique_ptr<char[]>(new char[size]);
}

INTERNET_CACHE_ENTRY_INFOA* AsRecord(const std::unique_ptr<char[]>& buffer) {
  return reinterpret_cast<INTERNET_CACHE_ENTRY_INFOA*>(buffer.get());
}

}  // namespace

TIECache::TIECache() {
  ClearEntry();
  SetFilterOptions(DefaultFilterOptions);
}

TIECache::~TIECache() { CloseEnumeration(); }

void TIECache::SetFilterOptions(TFilterOptions options) {
  FFilterOptions = options;
  UpdateFilter();
}

void TIECache::UpdateFilter() {
  FFilterMask = 0;
  for (int kind = NORMAL_ENTRY; kind <= OCX_ENTRY; ++kind)
    if (FFilterOptions.Contains(static_cast<TFilterOption>(kind))) FFilterMask |= KindFlags[kind];
}

void TIECache::CloseEnumeration() {
  if (FEnumHandle != nullptr && WinInetFound()) WinInet().FindCloseUrlCache(FEnumHandle);
  FEnumHandle = nullptr;
}

uint32_t TIECache::FindFirst(int64_t groupId) {
  if (!ProbeWinInet()) return ErrorFileNotFound;
  const TWinInetFunctions& winInet = WinInet();
  CloseEnumeration();
  const char* pattern = PatternText(FSearchPattern);
  // The first call only learns the size the first matching entry needs; it
  // stays 0 when nothing matches.
  DWORD size = 0;
  winInet.FindFirstUrlCacheEntryExA(pattern, 0, FFilterMask, groupId, nullptr, &size, nullptr,
                                    nullptr, nullptr);
  std::unique_ptr<char[]> buffer = RecordBuffer(size);
  FEnumHandle = winInet.FindFirstUrlCacheEntryExA(pattern, 0, FFilterMask, groupId,
                                                  AsRecord(buffer), &size, nullptr, nullptr,
                                                  nullptr);
  if (FEnumHandle == nullptr) return winInet.GetLastError();
  LoadEntry(*AsRecord(buffer));
  return 0;
}

uint32_t TIECache::FindNext() {
  if (!ProbeWinInet()) return ErrorFileNotFound;
  const TWinInetFunctions& winInet = WinInet();
  DWORD size = 0;
  winInet.FindNextUrlCacheEntryExA(FEnumHandle, nullptr, &size, nullptr, nullptr, nullptr);
  std::unique_ptr<char[]> buffer = RecordBuffer(size);
  if (!winInet.FindNextUrlCacheEntryExA(FEnumHandle, AsRecord(buffer), &size, nullptr, nullptr,
                                        nullptr)) {
    const uint32_t error = winInet.GetLastError();
    // An exhausted enumeration gives nothing more: let the library free it now.
    if (error == ErrorNoMoreItems) CloseEnumeration();
    return error;
  }
  LoadEntry(*AsRecord(buffer));
  return 0;
}

uint32_t TIECache::DeleteEntry(const std::string& url) {
  if (!ProbeWinInet()) return 0;
  const TWinInetFunctions& winInet = WinInet();
  if (!winInet.DeleteUrlCacheEntryA(url.c_str())) return winInet.GetLastError();
  ClearEntry();
  return 0;
}

void TIECache::ClearEntry() {
  if (!ProbeWinInet()) return;
  FEntryInfo = TEntryInfo();
}

void TIECache::LoadEntry(const INTERNET_CACHE_ENTRY_INFOA& record) {
  if (!ProbeWinInet()) return;
  FEntryInfo.SourceUrlName = Text(record.lpszSourceUrlName);
  FEntryInfo.LocalFileName = Text(record.lpszLocalFileName);
  FEntryInfo.CacheEntryType = record.CacheEntryType;
  FEntryInfo.UseCount = record.dwUseCount;
  FEntryInfo.HitRate = record.dwHitRate;
  FEntryInfo.Size = uint64_t{record.dwSizeHigh} << 32 | record.dwSizeLow;
  FEntryInfo.LastModifiedTime = DateTimeOf(record.LastModifiedTime);
  FEntryInfo.ExpireTime = DateTimeOf(record.ExpireTime);
  FEntryInfo.LastAccessTime = DateTimeOf(record.LastAccessTime);
  FEntryInfo.LastSyncTime = DateTimeOf(record.LastSyncTime);
  // Only the text up to the first NUL counts, whatever dwHeaderInfoSize says.
  FEntryInfo.HeaderInfo = Text(record.lpHeaderInfo);
  FEntryInfo.FileExtension = Text(record.lpszFileExtension);
  FEntryInfo.ExemptDelta = record.dwExemptDelta;
}

}  // namespace tavikon
