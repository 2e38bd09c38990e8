#pragma once
// URL records ("URL "): one cache entry each. The parser checks every offset
// and size against the record once; what it returns is safe to use as is.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Bytes.h"
#include "FileHeader.h"

namespace tavikon::urlcache {

struct TUrlRecord {
  uint32_t Offset = 0;  // where the record starts in the file
  uint32_t Blocks = 0;
  std::string Url;
  bool HasFile = false;
  std::string FileName;  // a plain name, no "/"; only with HasFile
  uint8_t Folder = 0;    // index into the folder table, or NoFolder
  bool HasHeader = false;
  std::string HeaderInfo;  // raw bytes, may hold NULs
  bool HasExtension = false;
  std::string Extension;
  uint32_t EntryType = 0;
  uint64_t Size = 0;
  uint64_t LastModified = 0;  // FILETIME, UTC
  uint64_t LastAccess = 0;    // FILETIME, UTC
  uint32_t Expire = 0;        // DOS date in the low half, DOS time in the high half
  uint32_t LastSync = 0;      // likewise
  uint32_t FileWrite = 0;     // likewise: when the cached file was written
  uint32_t HitRate = 0;
  uint32_t UseCount = 0;
  uint32_t ExemptDelta = 0;
};

// Reads the URL record at offset. Empty when there is none or it does not
// check out: not block-aligned, outside the file, a block count of 0 or past
// the end, a text offset outside the record, a text without its NUL inside
// the record, a file name that is not a plain name, or a cache folder that
// is not in the table (or not usable).
std::optional<TUrlRecord> ParseUrlRecord(const TByteView& file, uint64_t offset,
                                         const std::vector<TFolder>& folders);

// Where a URL record's file lies, read without the rest of the record:
// the folder byte and the file name, which lies wholly inside the record.
// Empty for an entry without a file or a record that does not check out so
// far.
struct TFileRef {
  uint8_t Folder;
  std::string_view Name;
};
std::optional<TFileRef> ReadFileRef(const TByteView& file, uint64_t offset);

// Lays out a record for the entry: the fixed part, then URL, file name,
// header text and extension, each on a 4-byte boundary, padded to whole
// blocks. The Offset and Blocks of the entry are ignored.
TBytes BuildUrlRecord(const TUrlRecord& entry);

}  // namespace tavikon::urlcache
