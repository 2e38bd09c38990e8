#pragma once
// The cached copy of an entry's file, in one of the container's cache
// folders, named as Internet Explorer names it.

#include <optional>
#include <string>
#include <string_view>

#include "Container.h"
#include "Store.h"

namespace tavikon::urlcache {

struct TCachedFile {
  std::string FolderName;
  std::string FileName;  // "name[1].ext", in the code page as the index keeps it
  uint64_t Size = 0;
  uint64_t WriteTime = 0;  // FILETIME of the copy
  std::string PathUtf8;
};

// A copy is made in three steps, so that the copying (of a video of a
// gigabyte, say) needs no lock on the index: a folder is picked from the
// header (under a lock), the file copied into it (under none), and the
// folder found in or added to the header (under the writer's lock).

// The least-filled cache folder, or a new one made on disk (not yet in the
// header) when every folder is full or there is none.
std::optional<std::string> PickCacheFolder(const TFileHeader& header, const TContainer& container);
// Copies source into the cache folder under a new name made from the URL
// as Internet Explorer makes it ("name[1].ext", the number rising until the
// name is free).
TErrorCode CopyIntoFolder(const TContainer& container, const std::string& folderName, const std::string& sourceUtf8,
                          std::string_view url, std::string_view extension, TCachedFile& copy);
// The folder's index in the header's table, added when it is not there.
// Empty when the table is full.
std::optional<uint8_t> FolderIndex(TStore& store, const std::string& name);
// Removes a copy that will not be kept, from its folder's handle.
void DiscardCopy(const TContainer& container, const TCachedFile& copy);
// The three at once, for a writer that holds the lock throughout.
TErrorCode CopyIntoCache(TStore& store, const TContainer& container, const std::string& sourceUtf8,
                         std::string_view url, std::string_view extension, TCachedFile& copy);

// The base name and extension the cached file of a URL gets, in UTF-8: the
// last segment of its path, without query or fragment, percent-escapes
// decoded, split at its last dot; characters Windows forbids in file names,
// control characters and bytes that decode to nothing become "_". The
// caller's extension, in the code page, replaces the URL's. Both parts hold
// only characters the code page has, so the name the index keeps converts
// back to the name on disk. An empty base asks for a random name.
struct TNameParts {
  std::string Base;
  std::string Extension;
};
TNameParts CacheNameParts(std::string_view url, std::string_view extension);

}  // namespace tavikon::urlcache
