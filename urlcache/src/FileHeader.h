#pragma once
// The file header of index.dat: signature, sizes, the first hash table and
// the table of cache folders.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Bytes.h"

namespace tavikon::urlcache {

struct TFolder {
  uint32_t FileCount = 0;
  std::string Name;     // 8 characters
  bool Usable = false;  // a plain name that is safe to join to the container path
};

struct TFileHeader {
  uint32_t FileSize = 0;
  uint32_t HashTableOffset = 0;
  uint32_t CapacityBlocks = 0;
  uint32_t BlocksInUse = 0;
  uint64_t CacheLimit = 0;  // bytes; 0 when the container sets none
  uint64_t CacheUsage = 0;
  uint64_t ExemptUsage = 0;
  uint32_t FolderCount = 0;  // as written, which may exceed Folders.size()
  std::vector<TFolder> Folders;
};

// Reads the header of a file image. Empty when the signature is missing or
// the file is too short to hold the fixed fields; folder entries that lie
// outside the file or name no plain folder are kept but marked unusable, so
// the entries in the other folders can still be read.
std::optional<TFileHeader> ParseFileHeader(const TByteView& file);

// True for a cache-folder name Internet Explorer would write: eight ASCII
// letters or digits. Anything else could lead a path out of the container.
bool IsPlainFolderName(std::string_view name);

}  // namespace tavikon::urlcache
