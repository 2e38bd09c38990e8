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
  std::string FileName;  // "name[1].ext"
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

// The base name and extension Internet Explorer gives the cached file of a
// URL: the last segment of its path, without query or fragment, split at its
// last dot, with characters a file name cannot hold replaced by "_".
struct TNameParts {
  std::string Base;
  std::string Extension;
};
TNameParts CacheNameParts(std::string_view url, std::string_view extension);

}  // namespace tavikon::urlcache
