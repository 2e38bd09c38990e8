#pragma once
// Test set-up shared by the enumerator and scan tests: the enumerator loads
// the fake library, which starts empty, and times are read in UTC.

#include <cstdlib>
#include <ctime>

#include "cache/WinInetLibrary.h"
#include "fake/FakeWinInet.h"

namespace tavikon {

// 15 March 2023, 12:00 UTC, as a FILETIME: the date-time 45000.5.
inline constexpr uint64_t Noon15March2023Utc = 133233552000000000;

inline void UseFakeWinInet() {
  setenv("TZ", "UTC0", 1);
  tzset();
  OverrideWinInetLibraryPath(FAKE_WININET_PATH);
  FakeWinInetReset();
}

}  // namespace tavikon
