#include "capture/WinInetUrlCache.h"

#include <cstdio>
#include <vector>

#include "cache/WinInetLibrary.h"
#include "platform/Gb18030.h"

namespace tavikon {
namespace {

FILETIME ToFileTime(uint64_t value) {
  return {static_cast<DWORD>(value & 0xFFFFFFFFu), static_cast<DWORD>(value >> 32)};
}

}  // namespace

uint32_t TWinInetUrlCache::Commit(const TCacheCommit& commit) {
  if (!WinInetFound() || !WinInet().CommitUrlCacheEntryA) return ERROR_FILE_NOT_FOUND;
  const TWinInetFunctions& library = WinInet();
  std::string fileGb18030 = Utf8ToGb18030(commit.FileUtf8);
  const bool sticky = commit.Keeping == TEntryKeeping::UntilDeleted;
  if (!library.CommitUrlCacheEntryA(commit.UrlGb18030.c_str(), fileGb18030.c_str(), ToFileTime(commit.ExpireTime),
                                    ToFileTime(commit.LastModified), sticky ? STICKY_CACHE_ENTRY : NORMAL_CACHE_ENTRY,
                                    commit.HeaderText.c_str(), static_cast<DWORD>(commit.HeaderText.size()),
                                    commit.Extension.empty() ? nullptr : commit.Extension.c_str(), nullptr))
    return library.GetLastError();
  if (!sticky) return ERROR_SUCCESS;
  // A sticky entry is exempt for a day from its commit; the window's videos
  // for as long as the format can say. The entry is kept either way: a
  // failure here only shortens its exemption.
  INTERNET_CACHE_ENTRY_INFOA info{};
  info.dwStructSize = sizeof info;
  info.dwExemptDelta = kExemptForGood;
  if (!library.SetUrlCacheEntryInfoA) {
    std::fprintf(stderr, "tavikon: the URL-cache library cannot keep a video for good; it is exempt for a day\n");
  } else if (!library.SetUrlCacheEntryInfoA(commit.UrlGb18030.c_str(), &info, CACHE_ENTRY_EXEMPT_DELTA_FC)) {
    std::fprintf(stderr, "tavikon: a kept video's exemption could not be set (error %u); it is exempt for a day\n",
                 static_cast<unsigned>(library.GetLastError()));
  }
  return ERROR_SUCCESS;
}

std::optional<uint64_t> TWinInetUrlCache::SizeLimit() {
  std::call_once(FLimitAsked, [this] {
    if (!WinInetFound() || !WinInet().GetUrlCacheConfigInfoA) return;
    INTERNET_CACHE_CONFIG_INFOA info{};
    info.dwStructSize = sizeof info;
    DWORD size = sizeof info;
    if (WinInet().GetUrlCacheConfigInfoA(&info, &size, 0) && info.dwQuota != 0)
      FLimit = static_cast<uint64_t>(info.dwQuota) * 1024;
  });
  return FLimit;
}

std::optional<TCachedEntry> TWinInetUrlCache::Find(const std::string& urlGb18030) {
  if (!WinInetFound()) return std::nullopt;
  const TWinInetFunctions& library = WinInet();
  // The search pattern finds the URLs that start with this one; the exact
  // one is picked out among them.
  std::vector<char> buffer(4096);
  DWORD size = static_cast<DWORD>(buffer.size());
  auto* info = reinterpret_cast<INTERNET_CACHE_ENTRY_INFOA*>(buffer.data());
  HANDLE find = library.FindFirstUrlCacheEntryExA(urlGb18030.c_str(), 0, 0, 0, info, &size, nullptr, nullptr, nullptr);
  bool more = find != nullptr;
  if (!more && library.GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
    buffer.resize(size);
    info = reinterpret_cast<INTERNET_CACHE_ENTRY_INFOA*>(buffer.data());
    find = library.FindFirstUrlCacheEntryExA(urlGb18030.c_str(), 0, 0, 0, info, &size, nullptr, nullptr, nullptr);
    more = find != nullptr;
  }
  std::optional<TCachedEntry> found;
  while (more) {
    if (info->lpszSourceUrlName && urlGb18030 == info->lpszSourceUrlName) {
      TCachedEntry entry;
      if (info->lpHeaderInfo) entry.HeaderText.assign(info->lpHeaderInfo, info->dwHeaderInfoSize);
      entry.Size = (static_cast<uint64_t>(info->dwSizeHigh) << 32) | info->dwSizeLow;
      found = entry;
      break;
    }
    size = static_cast<DWORD>(buffer.size());
    more = library.FindNextUrlCacheEntryExA(find, info, &size, nullptr, nullptr, nullptr);
    if (!more && library.GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
      buffer.resize(size);
      info = reinterpret_cast<INTERNET_CACHE_ENTRY_INFOA*>(buffer.data());
      more = library.FindNextUrlCacheEntryExA(find, info, &size, nullptr, nullptr, nullptr);
    }
  }
  if (find) library.FindCloseUrlCache(find);
  return found;
}

}  // namespace tavikon
