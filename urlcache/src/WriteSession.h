#pragma once
// Writing to a container's index. The process keeps the index it writes
// open and mapped from one operation to the next, so that a commit touches
// only the pages it needs, nearly all of them mapped already. Each
// operation takes the file lock (exclusive) and lets it go at its end, as
// before; threads of one process take turns before that.

#include <mutex>

#include "Container.h"
#include "Index.h"
#include "IndexFile.h"

namespace tavikon::urlcache {

class TWriteSession {
 public:
  TWriteSession() = default;
  ~TWriteSession();
  TWriteSession(const TWriteSession&) = delete;
  TWriteSession& operator=(const TWriteSession&) = delete;

  // Waits for the lock (exclusive, or shared for a writer that only looks
  // first) and maps folder/index.dat, opened anew when it is not the file
  // held from before (another container, an index.dat put in place anew, or
  // a forked process that must not share the parent's lock).
  TErrorCode Open(const TContainer& container, TAccess lock = TAccess::Write);
  // The mapped index; valid after Open succeeded, until the session ends.
  TIndex& Index();
  // True for the first session of this process that writes to the index
  // file held (once more after it is opened anew): the time to take back
  // what a killed writer left.
  bool FirstWrite();

 private:
  std::unique_lock<std::mutex> FGuard;
  bool FLocked = false;
};

}  // namespace tavikon::urlcache
