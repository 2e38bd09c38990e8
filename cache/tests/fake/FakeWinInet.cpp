/*
 * Plays an in-memory list of records back through the WinINet cache functions. Records come out in
 * the order they were added: FindFirst serves the first and creates a handle, FindNext moves that
 * handle's position on, and FindCloseUrlCache frees it. Failures go through Fail, which leaves the
 * code for GetLastError. The list, the injected errors and the call counters are globals without a
 * lock, shared by all handles, so a test resets them before adding its own records.
 */
#include "fake/FakeWinInet.h"

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

// Owns copies of the texts, because the pointers inside Fields belong to the caller and may dangle
// once FakeWinInetAdd returns. Only the numbers in Fields are read later.
struct TStoredRecord {
  std::string SourceUrlName;
  std::string LocalFileName;
  std::string HeaderInfo;
  std::string FileExtension;
  TFakeRecord Fields;
};

struct TEnumeration {
  size_t Next = 0;
};

std::vector<TStoredRecord> Records;
// The open handles, so that an unknown or closed one is recognised without being dereferenced.
std::set<TEnumeration*> Enumerations;
// SIZE_MAX lies beyond any record index and so means no injected failure.
size_t FailFrom = SIZE_MAX;
DWORD FailError = 0;
DWORD DeleteError = 0;
TFakeCalls Calls;
// Kept per thread, as on Windows; a call that succeeds leaves the old value standing.
thread_local DWORD LastError = 0;

BOOL Fail(DWORD error) {
  LastError = error;
  return 0;
}

FILETIME FileTime(uint64_t value) {
  return FILETIME{static_cast<DWORD>(value), static_cast<DWORD>(value >> 32)};
}

// Copies text (and a closing NUL) to the end of the filled part of the buffer.
char* Place(char*& cursor, const std::string& text) {
  char* start = cursor;
  std::memcpy(cursor, text.data(), text.size());
  cursor[text.size()] = '\0';
  cursor += text.size() + 1;
  return start;
}

// The two-call protocol: too small a buffer gets the size it needs and
// ERROR_INSUFFICIENT_BUFFER; a large enough one gets the record, its strings
// inside the same buffer.
BOOL Serve(const TStoredRecord& stored, INTERNET_CACHE_ENTRY_INFOA* record, DWORD* size) {
  // The 4 is for the closing NUL that Place adds to each string: texts of 10, 20, 0 and 3 bytes
  // need the structure's size plus 37.
  const DWORD needed = static_cast<DWORD>(sizeof(INTERNET_CACHE_ENTRY_INFOA) + stored.SourceUrlName.size() +
                                          stored.LocalFileName.size() + stored.HeaderInfo.size() +
                                          stored.FileExtension.size() + 4);
  if (record == nullptr || *size < needed) {
    *size = needed;
    return Fail(ERROR_INSUFFICIENT_BUFFER);
  }
  std::memset(record, 0, sizeof *record);
  // The strings start right behind the structure, so the record's pointers hold only as long as
  // the caller's buffer does.
  char* cursor = reinterpret_cast<char*>(record + 1);
  const TFakeRecord& f = stored.Fields;
  record->dwStructSize = sizeof *record;
  record->lpszSourceUrlName = Place(cursor, stored.SourceUrlName);
  record->lpszLocalFileName = Place(cursor, stored.LocalFileName);
  record->CacheEntryType = f.CacheEntryType;
  record->dwSizeLow = f.SizeLow;
  record->dwSizeHigh = f.SizeHigh;
  record->LastAccessTime = FileTime(f.LastAccessTime);
  record->lpHeaderInfo = Place(cursor, stored.HeaderInfo);
  // Counts NULs within the header but not the closing one.
  record->dwHeaderInfoSize = static_cast<DWORD>(stored.HeaderInfo.size());
  record->lpszFileExtension = Place(cursor, stored.FileExtension);
  *size = needed;
  return 1;
}

// With FAKE_WININET_SYNTHETIC_ENTRIES=N in the environment the library starts
// with N made-up entries, one in ten an FLV video, so that bench_scan can run
// the whole scan without a real container.
void AddSyntheticEntries() {
  const char* count = getenv("FAKE_WININET_SYNTHETIC_ENTRIES");
  const long entries = count == nullptr ? 0 : atol(count);
  const std::string header = "HTTP/1.1 200 OK\r\nContent-Type: video/x-flv\r\nServer: nginx\r\n\r\n";
  for (long i = 0; i < entries; ++i) {
    const std::string number = std::to_string(i);
    const std::string url = "http://v" + std::to_string(i % 97) + ".example.com/videos/watch/item" + number +
                            "?session=0123456789abcdef0123456789abcdef&quality=high&ref=%E4%B8%AD%E6%96%87";
    const std::string file = "/home/user/.cache/tavikon/Content.IE5/AB12CD34/item" + number +
                             (i % 10 == 0 ? "[1].flv" : "[1].htm");
    // FILETIME counts units of 100 ns, so 10000000 makes each entry one second younger than the
    // one before.
    TFakeRecord record = {url.c_str(), file.c_str(), 1234567, 0, 133233552000000000 + i * 10000000ull,
                          header.c_str(), static_cast<DWORD>(header.size()), "flv", NORMAL_CACHE_ENTRY};
    FakeWinInetAdd(&record);
  }
}

// Must stay below Records: globals of one file are initialised in the order they are declared, and
// the entries need a constructed list.
[[maybe_unused]] const bool SyntheticEntriesAdded = (AddSyntheticEntries(), true);

}  // namespace

extern "C" {

void FakeWinInetReset(void) {
  Records.clear();
  // Frees what a test left open; those handles are invalid from here on.
  for (TEnumeration* enumeration : Enumerations) delete enumeration;
  Enumerations.clear();
  FailFrom = SIZE_MAX;
  DeleteError = 0;
  Calls = TFakeCalls();
}

void FakeWinInetAdd(const TFakeRecord* record) {
  auto text = [](const char* s) { return s == nullptr ? std::string() : std::string(s); };
  Records.push_back({text(record->SourceUrlName), text(record->LocalFileName),
                     std::string(record->HeaderInfo == nullptr ? "" : record->HeaderInfo, record->HeaderSize),
                     text(record->FileExtension), *record});
}

void FakeWinInetFailFrom(size_t index, DWORD error) {
  FailFrom = index;
  FailError = error;
}

void FakeWinInetSetDeleteError(DWORD error) { DeleteError = error; }

const TFakeCalls* FakeWinInetCalls(void) {
  // Counted only when asked. The pointer always leads to the same object, so later calls and a
  // reset change what an earlier caller sees through it.
  Calls.OpenEnumerations = static_cast<int>(Enumerations.size());
  return &Calls;
}

HANDLE FindFirstUrlCacheEntryExA(const char* pattern, DWORD, DWORD filter, GROUPID,
                                 INTERNET_CACHE_ENTRY_INFOA* record, DWORD* size, void*, DWORD*, void*) {
  Calls.PatternWasNull = pattern == nullptr;
  // Copies at most 63 bytes; the last byte of the zeroed array stays as the terminator.
  std::strncpy(Calls.Pattern, pattern == nullptr ? "" : pattern, sizeof Calls.Pattern - 1);
  Calls.Filter = filter;
  if (FailFrom == 0) {
    Fail(FailError);
    return nullptr;
  }
  if (Records.empty()) {
    Fail(ERROR_NO_MORE_ITEMS);
    return nullptr;
  }
  // With too small a buffer no handle is created, so the caller starts again with FindFirst.
  if (!Serve(Records[0], record, size)) return nullptr;
  // Record 0 has just been served, so the handle continues at 1.
  TEnumeration* enumeration = new TEnumeration{1};
  Enumerations.insert(enumeration);
  return enumeration;
}

BOOL FindNextUrlCacheEntryExA(HANDLE handle, INTERNET_CACHE_ENTRY_INFOA* record, DWORD* size, void*,
                              DWORD*, void*) {
  TEnumeration* enumeration = static_cast<TEnumeration*>(handle);
  if (Enumerations.count(enumeration) == 0) return Fail(ERROR_INVALID_HANDLE);
  // Tested before the end of the list, so with three records a failure set at index 3 replaces the
  // normal ERROR_NO_MORE_ITEMS.
  if (enumeration->Next >= FailFrom) return Fail(FailError);
  if (enumeration->Next >= Records.size()) return Fail(ERROR_NO_MORE_ITEMS);
  if (!Serve(Records[enumeration->Next], record, size)) return 0;
  // Moves on only after a record was delivered, so a retry with a larger buffer gets the same one.
  ++enumeration->Next;
  return 1;
}

BOOL FindCloseUrlCache(HANDLE handle) {
  TEnumeration* enumeration = static_cast<TEnumeration*>(handle);
  if (Enumerations.erase(enumeration) == 0) return Fail(ERROR_INVALID_HANDLE);
  delete enumeration;
  return 1;
}

BOOL DeleteUrlCacheEntryA(const char*) {
  // Failed attempts count too, and the record stays in the list either way.
  ++Calls.DeleteCalls;
  return DeleteError == 0 ? 1 : Fail(DeleteError);
}

BOOL CommitUrlCacheEntryA(const char*, const char*, FILETIME, FILETIME, DWORD, const char*, DWORD,
                          const char*, const char*) {
  return Fail(ERROR_ACCESS_DENIED);
}

HANDLE FindFirstUrlCacheGroup(DWORD, DWORD, void*, DWORD, GROUPID*, void*) {
  Fail(ERROR_NO_MORE_ITEMS);
  return nullptr;
}

BOOL FindNextUrlCacheGroup(HANDLE, GROUPID*, void*) { return Fail(ERROR_NO_MORE_ITEMS); }

BOOL GetUrlCacheGroupAttributeA(GROUPID, DWORD, DWORD, void*, DWORD*, void*) {
  return Fail(ERROR_FILE_NOT_FOUND);
}

#ifndef FAKE_WININET_WITHOUT_GROUP_ATTRIBUTES
// Can be compiled out, which gives a library that lacks this symbol.
BOOL SetUrlCacheGroupAttributeA(GROUPID, DWORD, DWORD, void*, void*) { return Fail(ERROR_FILE_NOT_FOUND); }
#endif

DWORD GetLastError(void) { return LastError; }

}  // extern "C"
