#pragma once
// The crc32 of zlib (reflected, polynomial 0xEDB88320), which Chromium keeps
// for whole streams and for each sparse range.

#include <cstddef>
#include <cstdint>

namespace tavikon::browsercache {

// Continues `crc` (0 to start) over `size` more bytes.
uint32_t Crc32(uint32_t crc, const void* data, size_t size);

}  // namespace tavikon::browsercache
