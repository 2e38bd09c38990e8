#pragma once
#include <cstdint>

namespace tavikon::urlcache {

// The calling thread's last error, which GetLastError reports.
void SetLastErrorCode(uint32_t code);
uint32_t LastErrorCode();

// A Windows error code for an errno value from a file operation.
uint32_t ErrorFromErrno(int error);

}  // namespace tavikon::urlcache
