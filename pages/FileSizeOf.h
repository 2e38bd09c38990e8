#pragma once
#include <cstdint>
#include <string>

namespace tavikon {

// The size in bytes of the file at the GB18030 path, opened while others may go
// on reading and writing it; 0 when no file stands there. The whole size,
// not only its low 32 bits, so that a save can tell a source the progress
// figures cannot follow. Throws TError with the system's text and the file
// name when the file exists but cannot be opened.
int64_t FileSizeOf(const std::string& path);

}  // namespace tavikon
