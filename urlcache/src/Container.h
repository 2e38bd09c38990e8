#pragma once
// The container: the folder that holds index.dat and the cache folders.

#include <optional>
#include <string>

#include "Store.h"

namespace tavikon::urlcache {

struct TContainer {
  std::string PathUtf8;  // absolute and normal, without a trailing "/"
  bool IsDefault = false;  // the program's own container, created on first use
};

// $TAVIKON_URLCACHE when set and not empty, read at every call so that the
// choice can change while the program runs; else
// $XDG_CACHE_HOME/tavikon/Content.IE5 (~/.cache when XDG_CACHE_HOME is unset
// or not absolute). Either made absolute and normal by its name alone (no
// "." or ".." segments; symbolic links stay as named). Empty when there is
// no home folder to put it in.
std::optional<TContainer> LocateContainer();

// The cache limit a new container in folder gets: a tenth of the free space
// of its file system, at least 512 MiB (a few films) and at most 4 GiB. A
// container keeps the limit its header names from then on.
uint64_t NewContainerLimit(const std::string& folderUtf8);

// Creates the default container when it is missing: the folder, an empty
// index.dat and four cache folders, as Internet Explorer starts one. What it
// makes is the user's alone (folders 0700, files 0600), and a default
// container an earlier build left open to others (0755) is closed. A
// folder named by TAVIKON_URLCACHE that does not exist is created as the
// default one is (the folders that lead to it too, 0700); in one that exists
// without an index, an index.dat is made only with createIndex (a writer's
// first entry), otherwise nothing is touched.
TErrorCode PrepareContainer(const TContainer& container, bool createIndex);

// The full path of a record's cached file, in the library's code page.
std::string LocalFileNameGb18030(const TContainer& container, const TFileHeader& header,
                             const TUrlRecord& record);
// The same path for the file system (UTF-8).
std::string LocalFileNameUtf8(const TContainer& container, const TFileHeader& header,
                              const TUrlRecord& record);

// Removes a record's file when it lies in one of the cache folders (only
// files in cache folders are ever removed, and never through a link). 0 when
// it is gone, was not there or lies elsewhere; else errno.
int RemoveCachedFile(const TContainer& container, const TFileHeader& header, const TUrlRecord& record);

// A new cache folder on disk under a random name of eight letters and
// digits that is not taken yet.
std::optional<std::string> MakeCacheFolder(const std::string& containerUtf8);
// Eight random capital letters and digits.
std::string RandomName();

}  // namespace tavikon::urlcache
