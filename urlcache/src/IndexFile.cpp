/*
 * Opens and locks index.dat, then either copies it into memory for a reader or maps it for a
 * writer. The lock belongs to the open file and lasts until Unlock or Close, so Read and Map rely
 * on a preceding Open or Relock. Creating the file is separate and needs no lock, because the
 * finished image appears under its name in one step.
 */
#include "IndexFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "Layout.h"
#include "LastError.h"
#include "wininet.h"

namespace tavikon::urlcache {

namespace {

TErrorCode WriteAll(int handle, const uint8_t* data, uint64_t length, uint64_t offset) {
  // pwrite may store fewer bytes than asked, so the loop advances by what was written and repeats
  // an interrupted call.
  while (length > 0) {
    ssize_t done = pwrite(handle, data, length, off_t(offset));
    if (done < 0) {
      if (errno == EINTR) continue;
      return ErrorFromErrno(errno);
    }
    data += done;
    length -= uint64_t(done);
    offset += uint64_t(done);
  }
  return ERROR_SUCCESS;
}

}  // namespace

std::string IndexPath(const std::string& folderUtf8) { return folderUtf8 + "/index.dat"; }

TIndexFile::~TIndexFile() { Close(); }

void TIndexFile::Close() {
  if (FHandle >= 0) close(FHandle);  // closing releases the lock
  FHandle = -1;
}

TErrorCode TIndexFile::Open(const std::string& folderUtf8, TAccess access) {
  int flags = (access == TAccess::Write ? O_RDWR : O_RDONLY) | O_CLOEXEC;
  FHandle = open(IndexPath(folderUtf8).c_str(), flags);
  if (FHandle < 0) return ErrorFromErrno(errno);
  struct stat info{};
  if (fstat(FHandle, &info) != 0) return ErrorFromErrno(errno);
  // A directory can be opened read-only without error, so the type is checked before locking. On
  // this and later failures the handle stays open until Close or destruction.
  if (!S_ISREG(info.st_mode)) return ERROR_ACCESS_DENIED;
  return Lock(access);
}

TErrorCode TIndexFile::Lock(TAccess lock) const {
  // Waits without a time limit. Calling it with a lock already held converts that lock, but flock
  // does not promise to do so atomically: another process may get in between.
  while (flock(FHandle, lock == TAccess::Write ? LOCK_EX : LOCK_SH) != 0) {
    if (errno != EINTR) return ErrorFromErrno(errno);
  }
  return ERROR_SUCCESS;
}

void TIndexFile::Unlock() { flock(FHandle, LOCK_UN); }

TErrorCode TIndexFile::Relock(TAccess lock) { return Lock(lock); }

bool TIndexFile::IsFileAt(const std::string& folderUtf8) const {
  struct stat held{}, named{};
  // Device and inode together identify a file, so a new index.dat under the same path compares
  // unequal.
  return FHandle >= 0 && fstat(FHandle, &held) == 0 && stat(IndexPath(folderUtf8).c_str(), &named) == 0 &&
         held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

TErrorCode TIndexFile::Read(TIndex& index) const {
  struct stat info{};
  if (fstat(FHandle, &info) != 0) return ErrorFromErrno(errno);
  uint64_t size = std::min<uint64_t>(uint64_t(info.st_size), MaxIndexSize);
  TBytes bytes(size);
  uint64_t done = 0;
  while (done < size) {
    ssize_t got = pread(FHandle, bytes.data() + done, size - done, off_t(done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return ErrorFromErrno(errno);
    if (got == 0) break;  // shorter than fstat said: read what is there
    done += uint64_t(got);
  }
  bytes.resize(done);
  index = TIndex(std::move(bytes));
  return ERROR_SUCCESS;
}

TErrorCode TIndexFile::Map(TIndex& index) const { return TIndex::Map(FHandle, index); }

TErrorCode CreateIndexFile(const std::string& folderUtf8, const TBytes& image) {
  // The temporary lies in the same folder because a hard link cannot cross file systems.
  std::string temporary = folderUtf8 + "/index.dat.XXXXXX";
  int handle = mkostemp(temporary.data(), O_CLOEXEC);
  if (handle < 0) return ErrorFromErrno(errno);
  TErrorCode error = WriteAll(handle, image.data(), image.size(), 0);
  // The user's alone, as the files it indexes (mkostemp made it so already).
  if (!error && fchmod(handle, 0600) != 0) error = ErrorFromErrno(errno);
  close(handle);
  // link fails when the name exists, where rename would silently replace another process's index.
  if (!error && link(temporary.c_str(), IndexPath(folderUtf8).c_str()) != 0) error = ErrorFromErrno(errno);
  // Runs on success as well: the file then lives on under its linked name.
  unlink(temporary.c_str());
  return error;
}

}  // namespace tavikon::urlcache
