#pragma once
// Times in the index: FILETIME (100-ns ticks since 1601, UTC) and the
// packed DOS date and time (2-second steps, 1980 to 2107) that some fields
// use, the date in the low 16 bits and the time in the high 16 bits. Both
// are UTC: no time zone is applied on either side.

#include <cstdint>

namespace tavikon::urlcache {

// 0 stays 0 (no time); a time outside the DOS range gives 0 too.
uint32_t DosFromFileTime(uint64_t fileTime);
// 0 stays 0; a packed value that names no valid date or time gives 0.
uint64_t FileTimeFromDos(uint32_t dos);
// Now, as a FILETIME.
uint64_t NowFileTime();
// A POSIX time (seconds and nanoseconds since 1970) as a FILETIME.
uint64_t FileTimeFromUnix(int64_t seconds, long nanoseconds);

}  // namespace tavikon::urlcache
