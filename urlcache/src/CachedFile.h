#pragma once
// The cached copy of an entry's file, in one of the container's cache
// folders, named as Internet Explorer names it.

#include <string>
#include <string_view>

#include "Container.h"
#include "Store.h"

namespace tavikon::urlcache {

struct TCachedFile {
  uint8_t Folder = 0;
  std::string FileName;  // "name[1].ext", in the code page as the index keeps it
  uint64_t Size = 0;
  uint64_t WriteTime = 0;  // FILETIME of the copy
  std::string PathUtf8;
};

// Copies source into a cache folder under a new name made from the URL as
// Internet Explorer makes it ("name[1].ext", the number rising until the
// name is free), choosing the least-filled folder and adding a new one when
// all are full. The store's header gains any new folder; the caller saves it
// or removes the copy.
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
