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

TIndexFile::~TIndexFile() {
  if (FHandle >= 0) close(FHandle);  // closing releases the lock
}

TErrorCode TIndexFile::Open(const std::string& folderUtf8, TAccess access) {
  int flags = (access == TAccess::Write ? O_RDWR : O_RDONLY) | O_CLOEXEC;
  FHandle = open(IndexPath(folderUtf8).c_str(), flags);
  if (FHandle < 0) return ErrorFromErrno(errno);
  struct stat info{};
  if (fstat(FHandle, &info) != 0) return ErrorFromErrno(errno);
  if (!S_ISREG(info.st_mode)) return ERROR_ACCESS_DENIED;
  while (flock(FHandle, access == TAccess::Write ? LOCK_EX : LOCK_SH) != 0) {
    if (errno != EINTR) return ErrorFromErrno(errno);
  }
  return ERROR_SUCCESS;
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

TErrorCode TIndexFile::Write(const TIndex& index) const {
  if (index.Size() > index.LoadedSize()) {
    while (ftruncate(FHandle, off_t(index.Size())) != 0) {
      if (errno != EINTR) return ErrorFromErrno(errno);
    }
  }
  const uint8_t* data = index.View().Data();
  for (auto [offset, length] : index.ChangedRanges()) {
    if (TErrorCode error = WriteAll(FHandle, data + offset, length, offset)) return error;
  }
  return ERROR_SUCCESS;
}

TErrorCode CreateIndexFile(const std::string& folderUtf8, const TBytes& image) {
  std::string temporary = folderUtf8 + "/index.dat.XXXXXX";
  int handle = mkostemp(temporary.data(), O_CLOEXEC);
  if (handle < 0) return ErrorFromErrno(errno);
  TErrorCode error = WriteAll(handle, image.data(), image.size(), 0);
  if (!error && fchmod(handle, 0644) != 0) error = ErrorFromErrno(errno);
  close(handle);
  if (!error && link(temporary.c_str(), IndexPath(folderUtf8).c_str()) != 0) error = ErrorFromErrno(errno);
  unlink(temporary.c_str());
  return error;
}

}  // namespace tavikon::urlcache
