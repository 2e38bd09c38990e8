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
  // For a writer that keeps the file open between operations: the lock
  // released after one and taken again, shared or exclusive, for the next.
  void Unlock();
  TErrorCode Relock(TAccess lock);
  // True when folder/index.dat is still the file held open (not removed or
  // put in place anew since).
  bool IsFileAt(const std::string& folderUtf8) const;
  bool IsOpen() const { return FHandle >= 0; }
  void Close();
  // The whole file, though never more than the largest index the format
  // can address: a longer file holds nothing more that could be read.
  TErrorCode Read(TIndex& index) const;
  // The file mapped for changing in place (Open with TAccess::Write first);
  // the mapping must go before this object does.
  TErrorCode Map(TIndex& index) const;

 private:
  TErrorCode Lock(TAccess lock) const;

  int FHandle = -1;
};

// Puts a new index.dat in place whole: written to a temporary file and
// linked under its name, so no reader ever sees a half-written one.
// ERROR_FILE_EXISTS when another process created one first.
TErrorCode CreateIndexFile(const std::string& folderUtf8, const TBytes& image);

std::string IndexPath(const std::string& folderUtf8);

}  // namespace tavikon::urlcache
