/*
 * Lets all sessions of a process share one open, mapped index file. Opening a session takes the
 * mutex, then the file lock, and refreshes the held mapping or replaces it. The mapping outlives
 * the session, so the next one can reuse it.
 */
#include "WriteSession.h"

#include <unistd.h>

#include "IndexFile.h"
#include "wininet.h"

namespace tavikon::urlcache {

namespace {

struct TWriter {
  std::mutex Turn;
  pid_t Owner = 0;
  std::string Folder;
  TIndexFile File;
  TIndex Index;  // the mapping, dropped before the file
  bool Written = false;

  // Clearing Written makes FirstWrite return true again for the next file opened.
  void Drop() {
    Index = TIndex();
    File.Close();
    Folder.clear();
    Written = false;
  }
};

TWriter& Writer() {
  // Never destroyed: a thread may still write while the process exits.
  static TWriter* writer = new TWriter;
  return *writer;
}

}  // namespace

TErrorCode TWriteSession::Open(const TContainer& container, TAccess lock) {
  TWriter& writer = Writer();
  FGuard = std::unique_lock<std::mutex>(writer.Turn);
  // Checked again once locked: the index may have been replaced meanwhile.
  for (int attempt = 0; attempt < 2; ++attempt) {
    // A forked child inherits the holder, but its getpid() differs from Owner, so it opens the
    // file itself.
    bool held = writer.File.IsOpen() && writer.Owner == getpid() && writer.Folder == container.PathUtf8 &&
                writer.File.IsFileAt(container.PathUtf8);
    if (!held) {
      writer.Drop();
      // Opened for writing even for a reader, as later writers reuse it; Relock then changes to
      // the lock asked for.
      if (TErrorCode error = writer.File.Open(container.PathUtf8, TAccess::Write)) return error;
      FLocked = true;
      if (TErrorCode error = writer.File.Map(writer.Index)) {
        writer.Drop();
        FLocked = false;
        return error;
      }
      writer.Owner = getpid();
      writer.Folder = container.PathUtf8;
      return lock == TAccess::Write ? ERROR_SUCCESS : writer.File.Relock(lock);
    }
    if (TErrorCode error = writer.File.Relock(lock)) return error;
    FLocked = true;
    if (writer.File.IsFileAt(container.PathUtf8)) return writer.Index.Refresh();
    writer.File.Unlock();
    FLocked = false;
    writer.Drop();
  }
  return ERROR_SHARING_VIOLATION;
}

TIndex& TWriteSession::Index() { return Writer().Index; }

bool TWriteSession::FirstWrite() {
  TWriter& writer = Writer();
  bool first = !writer.Written;
  writer.Written = true;
  return first;
}

// FGuard is destroyed after this body, so the file is unlocked before another thread gets its
// turn.
TWriteSession::~TWriteSession() {
  if (FLocked) Writer().File.Unlock();
}

}  // namespace tavikon::urlcache
