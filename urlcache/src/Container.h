#pragma once
// The container: the folder that holds index.dat and the cache folders.

#include <optional>
#include <string>
#include <string_view>

#include "Store.h"

namespace tavikon::urlcache {

struct TContainer {
  std::string PathUtf8;  // absolute, without a trailing "/"
  bool IsDefault = false;  // the program's own container, created on first use
};

// $TAVIKON_URLCACHE when set and not empty, read at every call so that the
// choice can change while the program runs; else
// $XDG_CACHE_HOME/tavikon/Content.IE5 (~/.cache when XDG_CACHE_HOME is unset
// or not absolute). Empty when there is no home folder to put it in.
std::optional<TContainer> LocateContainer();

// Creates the default container when it is missing: the folder, an empty
// index.dat and four cache folders, as Internet Explorer starts one. A
// folder named by TAVIKON_URLCACHE is never created; with
// createIndex an index.dat is made in it when the folder exists but has none
// (a writer's first entry), otherwise nothing is touched.
TErrorCode PrepareContainer(const TContainer& container, bool createIndex);

// The full path of a record's cached file, in the library's code page (GBK).
std::string LocalFileNameGbk(const TContainer& container, const TFileHeader& header,
                             const TUrlRecord& record);
// The same path for the file system (UTF-8).
std::string LocalFileNameUtf8(const TContainer& container, const TFileHeader& header,
                              const TUrlRecord& record);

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
