#pragma once
// A stand-in for libwininet.so that serves records a test sets up, with the
// library's two-call buffer protocol and error codes, and remembers how it was
// called. cache_tests links it, and the enumerator loads the same file by
// path, so both see one set of records.

#include <cstddef>
#include <cstdint>

#include "wininet.h"

extern "C" {

struct TFakeRecord {
  const char* SourceUrlName;
  const char* LocalFileName;
  DWORD SizeLow;
  DWORD SizeHigh;
  uint64_t LastAccessTime;  // FILETIME, UTC
  // Header bytes, which may hold a NUL; HeaderSize counts them all.
  const char* HeaderInfo;
  DWORD HeaderSize;
  const char* FileExtension;
  DWORD CacheEntryType;
};

// What the library saw of its callers.
struct TFakeCalls {
  bool PatternWasNull;
  char Pattern[64];
  DWORD Filter;
  int OpenEnumerations;
  int DeleteCalls;
};

WININETAPI void FakeWinInetReset(void);
WININETAPI void FakeWinInetAdd(const TFakeRecord* record);
// From the record of this index on, FindNext fails with this error (index 0:
// FindFirst fails).
WININETAPI void FakeWinInetFailFrom(size_t index, DWORD error);
// 0: deletes succeed; otherwise they fail with this error.
WININETAPI void FakeWinInetSetDeleteError(DWORD error);
WININETAPI const TFakeCalls* FakeWinInetCalls(void);
}
