/*
 * Decodes the fixed fields and the folder table from a byte view. Nothing is read until the length
 * and signature check out, and each folder entry is bounds-checked on its own, so a truncated
 * table costs only the entries it lacks.
 */
#include "FileHeader.h"

#include <algorithm>

#include "Layout.h"

namespace tavikon::urlcache {

bool IsPlainFolderName(std::string_view name) {
  if (name.size() != FolderNameLength) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  });
}

std::optional<TFileHeader> ParseFileHeader(const TByteView& file) {
  if (!file.Holds(0, HeaderFolders) || !file.Matches(0, Signature)) return std::nullopt;
  TFileHeader header;
  header.FileSize = file.U32(HeaderFileSize);
  header.HashTableOffset = file.U32(HeaderHashTableOffset);
  header.CapacityBlocks = file.U32(HeaderCapacityBlocks);
  header.BlocksInUse = file.U32(HeaderBlocksInUse);
  header.CacheLimit = file.U64(HeaderCacheLimit);
  header.CacheUsage = file.U64(HeaderCacheUsage);
  header.ExemptUsage = file.U64(HeaderExemptUsage);
  header.FolderCount = file.U32(HeaderFolderCount);
  // The table has room for 32 folders; a larger count is damage, and the
  // entries past the table would be read out of other fields.
  uint32_t count = std::min(header.FolderCount, MaxFolders);
  for (uint32_t i = 0; i < count; ++i) {
    // Entry 2, for example, starts at 76 + 2 * 12 = 100, with its name at 104 to 111.
    uint64_t at = HeaderFolders + uint64_t(i) * FolderEntrySize;
    TFolder folder;
    if (file.Holds(at, FolderEntrySize)) {
      folder.FileCount = file.U32(at);
      folder.Name.assign(reinterpret_cast<const char*>(file.Data() + at + 4), FolderNameLength);
      folder.Usable = IsPlainFolderName(folder.Name);
    }
    // Pushed even when unreadable: records refer to a folder by its position here, so a skipped
    // entry would shift all later ones.
    header.Folders.push_back(std::move(folder));
  }
  return header;
}

}  // namespace tavikon::urlcache
