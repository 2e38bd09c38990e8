// The exported WinINet functions. Each one catches everything below it: a
// failure becomes a result and the thread's last error, never an exception
// crossing the C interface.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>

#include "CodePage.h"
#include "Commit.h"
#include "Container.h"
#include "Enumeration.h"
#include "FileTime.h"
#include "IndexFile.h"
#include "LastError.h"
#include "Reclaim.h"
#include "WriteSession.h"
#include "Layout.h"
#include "wininet.h"

using namespace tavikon::urlcache;

namespace {

template <class TResult, class TBody>
TResult Guarded(TResult failure, TBody body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    SetLastErrorCode(ERROR_NOT_ENOUGH_MEMORY);
  } catch (...) {
    SetLastErrorCode(ERROR_GEN_FAILURE);
  }
  return failure;
}

BOOL Succeed() {
  SetLastErrorCode(ERROR_SUCCESS);
  return TRUE;
}

BOOL Fail(DWORD error) {
  SetLastErrorCode(error);
  return FALSE;
}

HANDLE FailHandle(DWORD error) {
  SetLastErrorCode(error);
  return nullptr;
}

// Live enumerations by handle. A handle is a number, never reused, only
// ever looked up here: a stale or made-up handle is refused instead of
// followed, and cannot stand for a later enumeration.
std::mutex EnumerationsLock;
std::unordered_map<uintptr_t, std::unique_ptr<TEnumeration>> Enumerations;
uintptr_t LastHandle = 0;

// The container a reader works on, with its own copy of the index read
// under the shared lock, which is held until the value goes.
struct TOpenIndex {
  TContainer Container;
  TIndexFile File;
  TIndex Index;
};

DWORD OpenIndex(TOpenIndex& open) {
  auto container = LocateContainer();
  if (!container) return ERROR_PATH_NOT_FOUND;
  open.Container = *container;
  if (DWORD error = PrepareContainer(open.Container, false)) return error;
  if (DWORD error = open.File.Open(open.Container.PathUtf8, TAccess::Read)) return error;
  return open.File.Read(open.Index);
}

// The container a writer works on, its index made when missing.
DWORD LocateForWriting(bool createIndex, TContainer& container) {
  auto located = LocateContainer();
  if (!located) return ERROR_PATH_NOT_FOUND;
  container = *located;
  return PrepareContainer(container, createIndex);
}

// Copies the caller's file into a cache folder. Only picking the folder
// looks at the index (under the shared lock): the copying, which for a
// video takes long, holds no lock, so readers and other writers go on.
DWORD CopyForCommit(const TContainer& container, const std::string& sourceUtf8, std::string_view url,
                    std::string_view extension, DWORD entryType, std::optional<TCachedFile>& copy) {
  std::optional<std::string> folder;
  {
    TWriteSession session;
    if (DWORD error = session.Open(container, TAccess::Read)) return error;
    TStore store(session.Index());
    if (!store.Writable()) return ERROR_INVALID_DATA;
    folder = PickCacheFolder(*store.Header(), container);
    // A file larger than the whole cache is refused before a gigabyte is
    // copied for nothing (the commit checks the copy's size again). A
    // sticky one is not: the limit is not its.
    struct stat source{};
    uint64_t limit = store.Header()->CacheLimit;
    if (limit != 0 && !(entryType & STICKY_CACHE_ENTRY) && stat(sourceUtf8.c_str(), &source) == 0 &&
        uint64_t(source.st_size) > limit)
      return ERROR_FILE_TOO_LARGE;
  }
  if (!folder) return ERROR_PATH_NOT_FOUND;
  copy.emplace();
  if (DWORD error = CopyIntoFolder(container, *folder, sourceUtf8, url, extension, *copy)) {
    copy.reset();
    return error;
  }
  return ERROR_SUCCESS;
}

// What the first commit of a process may spend on a killed writer's
// leftovers; stray files it does not reach wait for the next process.
constexpr std::chrono::milliseconds ReclaimBudget{40};

uint64_t FromFileTime(FILETIME time) { return time.dwLowDateTime | (uint64_t(time.dwHighDateTime) << 32); }

}  // namespace

extern "C" {

WININETAPI HANDLE FindFirstUrlCacheEntryExA(const char* lpszUrlSearchPattern, DWORD, DWORD dwFilter,
                                            GROUPID GroupId, INTERNET_CACHE_ENTRY_INFOA* lpFirstCacheEntryInfo,
                                            DWORD* lpcbEntryInfo, void*, DWORD*, void*) {
  return Guarded<HANDLE>(nullptr, [&]() -> HANDLE {
    if (!lpcbEntryInfo) return FailHandle(ERROR_INVALID_PARAMETER);
    // No entry belongs to a group in a cache that keeps none.
    if (GroupId != 0) return FailHandle(ERROR_NO_MORE_ITEMS);
    std::unique_ptr<TEnumeration> enumeration;
    {
      // The snapshot is all an enumeration needs: the lock goes with the block.
      TOpenIndex open;
      if (DWORD error = OpenIndex(open)) return FailHandle(error);
      if (open.Index.Size() == 0) return FailHandle(ERROR_NO_MORE_ITEMS);
      std::optional<std::string> pattern;
      if (lpszUrlSearchPattern) pattern = lpszUrlSearchPattern;
      enumeration = std::make_unique<TEnumeration>(open.Container, std::move(open.Index), pattern, dwFilter);
    }
    if (DWORD error = enumeration->Next(lpFirstCacheEntryInfo, lpcbEntryInfo)) return FailHandle(error);
    std::lock_guard<std::mutex> lock(EnumerationsLock);
    uintptr_t handle = ++LastHandle;
    Enumerations.emplace(handle, std::move(enumeration));
    SetLastErrorCode(ERROR_SUCCESS);
    return reinterpret_cast<HANDLE>(handle);
  });
}

WININETAPI BOOL FindNextUrlCacheEntryExA(HANDLE hEnumHandle, INTERNET_CACHE_ENTRY_INFOA* lpNextCacheEntryInfo,
                                         DWORD* lpcbEntryInfo, void*, DWORD*, void*) {
  return Guarded<BOOL>(FALSE, [&]() -> BOOL {
    std::lock_guard<std::mutex> lock(EnumerationsLock);
    auto found = Enumerations.find(reinterpret_cast<uintptr_t>(hEnumHandle));
    if (found == Enumerations.end()) return Fail(ERROR_INVALID_HANDLE);
    if (!lpcbEntryInfo) return Fail(ERROR_INVALID_PARAMETER);
    if (DWORD error = found->second->Next(lpNextCacheEntryInfo, lpcbEntryInfo)) return Fail(error);
    return Succeed();
  });
}

WININETAPI BOOL FindCloseUrlCache(HANDLE hEnumHandle) {
  return Guarded<BOOL>(FALSE, [&]() -> BOOL {
    std::lock_guard<std::mutex> lock(EnumerationsLock);
    if (Enumerations.erase(reinterpret_cast<uintptr_t>(hEnumHandle)) == 0) return Fail(ERROR_INVALID_HANDLE);
    return Succeed();
  });
}

WININETAPI BOOL DeleteUrlCacheEntryA(const char* lpszUrlName) {
  return Guarded<BOOL>(FALSE, [&]() -> BOOL {
    if (!lpszUrlName) return Fail(ERROR_INVALID_PARAMETER);
    TContainer container;
    TWriteSession session;
    if (DWORD error = LocateForWriting(false, container)) return Fail(error);
    if (DWORD error = session.Open(container)) return Fail(error);
    TStore store(session.Index());
    auto found = store.Find(lpszUrlName);
    if (!found) return Fail(ERROR_FILE_NOT_FOUND);
    if (!store.Writable()) return Fail(ERROR_INVALID_DATA);
    // The file goes first: if it cannot be removed, the entry stays to say
    // where it is, and the caller learns why.
    if (int error = RemoveCachedFile(container, *store.Header(), found->Record)) return Fail(ErrorFromErrno(error));
    store.Remove(*found);
    return Succeed();
  });
}

WININETAPI BOOL DeleteUrlCacheEntry(const char* lpszUrlName) { return DeleteUrlCacheEntryA(lpszUrlName); }

WININETAPI BOOL CommitUrlCacheEntryA(const char* lpszUrlName, const char* lpszLocalFileName, FILETIME ExpireTime,
                                     FILETIME LastModifiedTime, DWORD CacheEntryType, const char* lpHeaderInfo,
                                     DWORD cchHeaderInfo, const char* lpszFileExtension, const char*) {
  return Guarded<BOOL>(FALSE, [&]() -> BOOL {
    if (!lpszUrlName || !*lpszUrlName) return Fail(ERROR_INVALID_PARAMETER);
    TContainer container;
    if (DWORD error = LocateForWriting(true, container)) return Fail(error);
    TCommit commit;
    commit.Url = lpszUrlName;
    commit.ExpireTime = FromFileTime(ExpireTime);
    commit.LastModified = FromFileTime(LastModifiedTime);
    commit.EntryType = CacheEntryType;
    if (lpHeaderInfo) commit.HeaderInfo = std::string(lpHeaderInfo, cchHeaderInfo);
    if (lpszFileExtension) commit.Extension = lpszFileExtension;
    if (lpszLocalFileName) {
      if (DWORD error = CopyForCommit(container, Gb18030ToUtf8(lpszLocalFileName), commit.Url, commit.Extension,
                                      CacheEntryType, commit.Copy))
        return Fail(error);
    }
    // From here on a failure takes the copy away again.
    auto failWithCopy = [&](DWORD error) {
      if (commit.Copy) DiscardCopy(container, *commit.Copy);
      return Fail(error);
    };
    TWriteSession session;
    if (DWORD error = session.Open(container)) return failWithCopy(error);
    TStore store(session.Index());
    if (!store.Writable()) return failWithCopy(ERROR_INVALID_DATA);
    if (session.FirstWrite())
      ReclaimLeftovers(store, session.Index(), container, std::chrono::steady_clock::now() + ReclaimBudget);
    if (DWORD error = CommitEntry(store, container, commit)) return Fail(error);
    return Succeed();
  });
}

WININETAPI BOOL SetUrlCacheEntryInfoA(const char* lpszUrlName, INTERNET_CACHE_ENTRY_INFOA* lpCacheEntryInfo,
                                      DWORD dwFieldControl) {
  return Guarded<BOOL>(FALSE, [&]() -> BOOL {
    if (!lpszUrlName || !lpCacheEntryInfo || (dwFieldControl & ~DWORD(CACHE_ENTRY_EXEMPT_DELTA_FC)))
      return Fail(ERROR_INVALID_PARAMETER);
    TContainer container;
    if (DWORD error = LocateForWriting(false, container)) return Fail(error);
    TWriteSession session;
    if (DWORD error = session.Open(container)) return Fail(error);
    TStore store(session.Index());
    auto found = store.Find(lpszUrlName);
    if (!found) return Fail(ERROR_FILE_NOT_FOUND);
    if (!store.Writable()) return Fail(ERROR_INVALID_DATA);
    if (dwFieldControl & CACHE_ENTRY_EXEMPT_DELTA_FC) store.SetExemptDelta(*found, lpCacheEntryInfo->dwExemptDelta);
    return Succeed();
  });
}

WININETAPI BOOL GetUrlCacheConfigInfoA(INTERNET_CACHE_CONFIG_INFOA* lpCacheConfigInfo, DWORD*, DWORD) {
  return Guarded<BOOL>(FALSE, [&]() -> BOOL {
    if (!lpCacheConfigInfo) return Fail(ERROR_INVALID_PARAMETER);
    TContainer container;
    if (DWORD error = LocateForWriting(false, container)) return Fail(error);
    uint64_t limit = 0, usage = 0, exempt = 0;
    TWriteSession session;
    if (DWORD error = session.Open(container, TAccess::Read)) {
      if (error != ERROR_FILE_NOT_FOUND) return Fail(error);
      limit = NewContainerLimit(container.PathUtf8);  // its first commit makes it so
    } else {
      TStore store(session.Index());
      if (!store.Header()) return Fail(ERROR_INVALID_DATA);
      limit = store.Header()->CacheLimit;
      usage = store.Header()->CacheUsage;
      exempt = store.Header()->ExemptUsage;
    }
    auto kib = [](uint64_t bytes) { return DWORD(std::min<uint64_t>(bytes / 1024, UINT32_MAX)); };
    INTERNET_CACHE_CONFIG_INFOA& info = *lpCacheConfigInfo;
    info = INTERNET_CACHE_CONFIG_INFOA{};
    info.dwStructSize = sizeof(info);
    info.dwQuota = info.dwCacheSize = kib(limit);
    info.fPerUser = TRUE;
    info.dwNumCachePaths = 1;
    std::string path = Utf8ToGb18030(container.PathUtf8) + "/";
    if (path.size() < sizeof(info.CachePath)) path.copy(info.CachePath, path.size());
    info.dwNormalUsage = kib(usage);
    info.dwExemptUsage = kib(exempt);
    return Succeed();
  });
}

WININETAPI HANDLE FindFirstUrlCacheGroup(DWORD, DWORD, void*, DWORD, GROUPID*, void*) {
  return FailHandle(ERROR_NO_MORE_ITEMS);
}

WININETAPI BOOL FindNextUrlCacheGroup(HANDLE, GROUPID*, void*) { return Fail(ERROR_INVALID_HANDLE); }

WININETAPI BOOL GetUrlCacheGroupAttributeA(GROUPID, DWORD, DWORD, void*, DWORD*, void*) {
  return Fail(ERROR_FILE_NOT_FOUND);
}

WININETAPI BOOL SetUrlCacheGroupAttributeA(GROUPID, DWORD, DWORD, void*, void*) {
  return Fail(ERROR_FILE_NOT_FOUND);
}

WININETAPI DWORD GetLastError(void) { return LastErrorCode(); }

}  // extern "C"
