#pragma once
// The URL cache as the capture uses it: commit an entry, look one up. The
// program's is the URL-cache library (WinInetUrlCache.h); tests record.

#include <cstdint>
#include <optional>
#include <string>

namespace tavikon {

// How long the cache keeps an entry.
enum class TEntryKeeping {
  // A normal entry: the least recently used go first when the cache passes
  // its size limit.
  Trimmable,
  // A video the window played: a sticky entry, exempt from the limit for
  // good, which only the user's delete removes.
  UntilDeleted,
};

struct TCacheCommit {
  std::string UrlGb18030;
  std::string FileUtf8;  // copied into a cache folder by the commit
  uint64_t ExpireTime = 0;    // FILETIME, 0 for none
  uint64_t LastModified = 0;  // FILETIME, 0 for none
  std::string HeaderText;
  std::string Extension;  // without dot, "" for none
  TEntryKeeping Keeping = TEntryKeeping::Trimmable;
};

struct TCachedEntry {
  std::string HeaderText;
  uint64_t Size = 0;
};

class IUrlCache {
 public:
  virtual ~IUrlCache() = default;
  // Adds or replaces the entry, kept as commit.Keeping says; 0 or the
  // error code.
  virtual uint32_t Commit(const TCacheCommit& commit) = 0;
  // The entry of exactly this URL, when the cache holds one.
  virtual std::optional<TCachedEntry> Find(const std::string& urlGb18030) = 0;
  // The most the cache keeps in all, in bytes, when it tells.
  virtual std::optional<uint64_t> SizeLimit() { return std::nullopt; }
};

}  // namespace tavikon
