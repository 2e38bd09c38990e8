#pragma once
// index.dat on disk. Readers and writers in any process take a lock on the
// file for the whole of one operation (shared to read, exclusive to write),
// so nobody ever reads a record another process is halfway through writing.

#include <string>

#include "Index.h"
#include "Store.h"

namespace tavikon::urlcache {

enum class TAccess { Read, Write };

class TIndexFile {
 public:
  TIndexFile() = default;
  ~TIndexFile();
  TIndexFile(const TIndexFile&) = delete;
  TIndexFile& operator=(const TIndexFile&) = delete;

  // Opens folder/index.dat and waits for the lock. ERROR_FILE_NOT_FOUND when
  // there is no index.dat.
  TErrorCode Open(const std::string& folderUtf8, TAccess access);
  // The whole file, though never more than the largest index the format
  // can address: a longer file holds nothing more that could be read.
  TErrorCode Read(TIndex& index) const;
  // Writes back the changed pages, extending the file first if it grew.
  TErrorCode Write(const TIndex& index) const;

 private:
  int FHandle = -1;
};

// Puts a new index.dat in place whole: written to a temporary file and
// linked under its name, so no reader ever sees a half-written one.
// ERROR_FILE_EXISTS when another process created one first.
TErrorCode CreateIndexFile(const std::string& folderUtf8, const TBytes& image);

std::string IndexPath(const std::string& folderUtf8);

}  // namespace tavikon::urlcache
