/*
 * Opens files and folders for reading, asking the kernel not to update access times, and serves
 * reads at given offsets. Open fixes the size that bounds later reads and drops whatever was kept
 * of an earlier file. KeepHead and KeepTail can then fill two buffers, which ReadAt tries before
 * it falls back to pread.
 */
#include "browsercache/ReadOnlyFile.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace tavikon::browsercache {

TReadOnlyFile::~TReadOnlyFile() {
  if (FDescriptor >= 0) close(FDescriptor);
}

namespace {

int OpenWithoutAccessTime(const std::string& path, int flags) {
  const int fd = open(path.c_str(), flags | O_NOATIME);
  // O_NOATIME is only for the file's owner; anyone else reads with relatime.
  if (fd < 0 && errno == EPERM) return open(path.c_str(), flags);
  return fd;
}

}  // namespace

bool TReadOnlyFile::Open(const std::string& path) {
  // O_NONBLOCK keeps a pipe planted in the folder from stalling the listing.
  const int fd = OpenWithoutAccessTime(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat status {};
  // Checked on the descriptor, not the path, so the answer holds for the very file that will be
  // read.
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(fd);
    return false;
  }
  // The earlier file is given up only now, so a failed Open leaves it readable.
  if (FDescriptor >= 0) close(FDescriptor);
  FDescriptor = fd;
  FSize = static_cast<uint64_t>(status.st_size);
  FOpened = status;
  FHead.clear();
  FTail.clear();
  return true;
}

void TReadOnlyFile::KeepHead(uint64_t bytes) {
  std::string head(std::min(bytes, FSize), '\0');
  if (ReadFromFile(0, head.size(), head.data())) FHead = std::move(head);
}

void TReadOnlyFile::KeepTail(uint64_t bytes) {
  std::string tail(std::min(bytes, FSize), '\0');
  if (ReadFromFile(FSize - tail.size(), tail.size(), tail.data())) FTail = std::move(tail);
}

bool TReadOnlyFile::ReadAt(uint64_t offset, uint64_t size, void* out) const {
  // Subtracting avoids overflow: with FSize 100, offset 90 and size 2^64-1, the sum would wrap to
  // 89, but the size is more than the 10 bytes left.
  if (FDescriptor < 0 || offset > FSize || size > FSize - offset) return false;
  if (offset + size <= FHead.size()) {
    FHead.copy(static_cast<char*>(out), size, offset);
    return true;
  }
  // With FSize 1000 and 200 bytes kept, the tail starts at 800, so a read at 850 copies from 50.
  const uint64_t tailAt = FSize - FTail.size();
  if (offset >= tailAt) {
    FTail.copy(static_cast<char*>(out), size, offset - tailAt);
    return true;
  }
  return ReadFromFile(offset, size, static_cast<char*>(out));
}

bool TReadOnlyFile::ReadFromFile(uint64_t offset, uint64_t size, char* cursor) const {
  while (size > 0) {
    const ssize_t got = pread(FDescriptor, cursor, size, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;  // shortened while we read
    cursor += got;
    offset += static_cast<uint64_t>(got);
    size -= static_cast<uint64_t>(got);
  }
  return true;
}

bool TReadOnlyFile::ReadAt(uint64_t offset, uint64_t size, std::string& out) const {
  // Checked before resizing, so a false length read from a damaged file cannot ask for a huge
  // buffer.
  if (FDescriptor < 0 || offset > FSize || size > FSize - offset) return false;
  out.resize(size);
  return ReadAt(offset, size, out.data());
}

bool TReadOnlyFile::Stat(struct stat& out) const {
  return FDescriptor >= 0 && fstat(FDescriptor, &out) == 0;
}

std::vector<std::string> FolderNames(const std::string& path) {
  std::vector<std::string> names;
  const int fd = OpenWithoutAccessTime(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return names;
  // On success the stream owns the descriptor and closedir closes it; on failure it is still ours
  // to close.
  DIR* folder = fdopendir(fd);
  if (!folder) {
    close(fd);
    return names;
  }
  while (const dirent* item = readdir(folder)) names.emplace_back(item->d_name);
  closedir(folder);
  return names;
}

bool SameFileState(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

}  // namespace tavikon::browsercache
