/*
 * Fills one caller-supplied buffer with a record's fixed fields and, behind them, its texts, which
 * the fields point to. The same layout routine first measures and then writes, so the size
 * reported and the bytes used agree. The pointers lead into the buffer itself and hold only while
 * it stays in place.
 */
#include "EntryInfo.h"

#include <cstring>

#include "FileTime.h"

namespace tavikon::urlcache {

namespace {

// Rounds up to a multiple of four: 5 becomes 8, 8 stays 8.
uint64_t Align4(uint64_t n) { return (n + 3) & ~uint64_t(3); }

// Lays the texts out after the record; with a null base only measures.
uint64_t LayOut(const TUrlRecord& record, const std::string& localFileName, char* base,
                INTERNET_CACHE_ENTRY_INFOA* info) {
  uint64_t at = sizeof(INTERNET_CACHE_ENTRY_INFOA);
  auto place = [&](const char* data, size_t length, char** field) {
    if (base) {
      std::memcpy(base + at, data, length);
      base[at + length] = '\0';
      *field = base + at;
    }
    // The extra byte is the terminator: a text of 7 bytes takes 8, one of 8 takes 12.
    at = Align4(at + length + 1);
  };
  place(record.Url.data(), record.Url.size(), base ? &info->lpszSourceUrlName : nullptr);
  if (!localFileName.empty())
    place(localFileName.data(), localFileName.size(), base ? &info->lpszLocalFileName : nullptr);
  if (record.HasHeader) place(record.HeaderInfo.data(), record.HeaderInfo.size(), base ? &info->lpHeaderInfo : nullptr);
  if (record.HasExtension)
    place(record.Extension.data(), record.Extension.size(), base ? &info->lpszFileExtension : nullptr);
  return at;
}

FILETIME ToFileTime(uint64_t value) { return FILETIME{DWORD(value), DWORD(value >> 32)}; }

}  // namespace

DWORD EntryInfoSize(const TUrlRecord& record, const std::string& localFileName) {
  return DWORD(LayOut(record, localFileName, nullptr, nullptr));
}

DWORD WriteEntryInfo(const TUrlRecord& record, const std::string& localFileName,
                     INTERNET_CACHE_ENTRY_INFOA* info, DWORD* size) {
  DWORD needed = EntryInfoSize(record, localFileName);
  // With a null info the incoming *size is not read, so a call that only asks for the size need
  // not set it.
  if (!info || *size < needed) {
    *size = needed;
    return ERROR_INSUFFICIENT_BUFFER;
  }
  // Texts the record lacks keep their null pointers from here, so this must come before the layout
  // sets the others.
  std::memset(info, 0, sizeof(*info));
  info->dwStructSize = sizeof(*info);
  info->CacheEntryType = record.EntryType;
  info->dwUseCount = record.UseCount;
  info->dwHitRate = record.HitRate;
  info->dwSizeLow = DWORD(record.Size);
  info->dwSizeHigh = DWORD(record.Size >> 32);
  info->LastModifiedTime = ToFileTime(record.LastModified);
  info->ExpireTime = ToFileTime(FileTimeFromDos(record.Expire));
  info->LastAccessTime = ToFileTime(record.LastAccess);
  info->LastSyncTime = ToFileTime(FileTimeFromDos(record.LastSync));
  info->dwHeaderInfoSize = record.HasHeader ? DWORD(record.HeaderInfo.size()) : 0;
  info->dwExemptDelta = record.ExemptDelta;
  LayOut(record, localFileName, reinterpret_cast<char*>(info), info);
  *size = needed;
  return ERROR_SUCCESS;
}

}  // namespace tavikon::urlcache
