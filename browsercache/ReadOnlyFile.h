#pragma once
// A browser's cache file opened for reading only, so that reading it changes
// nothing the browser relies on: no write access, no following of links, no
// waiting on pipes, and no access time update where the kernel lets us.

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tavikon::browsercache {

class TReadOnlyFile {
public:
  TReadOnlyFile() = default;
  TReadOnlyFile(const TReadOnlyFile&) = delete;
  TReadOnlyFile& operator=(const TReadOnlyFile&) = delete;
  ~TReadOnlyFile();

  // Opens a regular file; anything else (a link, a folder, a pipe) fails.
  bool Open(const std::string& path);
  bool IsOpen() const { return FDescriptor >= 0; }
  // The size when it was opened.
  uint64_t Size() const { return FSize; }
  // Reads up to `bytes` from the start, or from the end, in one go, so that
  // the reads of headers and end records that follow cost no system call.
  void KeepHead(uint64_t bytes);
  void KeepTail(uint64_t bytes);
  // Reads exactly `size` bytes at `offset` into `out`; false when the file
  // ends before them or the read fails.
  bool ReadAt(uint64_t offset, uint64_t size, std::string& out) const;
  bool ReadAt(uint64_t offset, uint64_t size, void* out) const;
  // The file's state now: changes when anyone writes it.
  bool Stat(struct stat& out) const;
  const struct stat& StateWhenOpened() const { return FOpened; }

private:
  bool ReadFromFile(uint64_t offset, uint64_t size, char* out) const;

  int FDescriptor = -1;
  uint64_t FSize = 0;
  struct stat FOpened {};
  std::string FHead;  // the file's first bytes, when kept
  std::string FTail;  // its last bytes, when kept
};

// The names in a folder, read without updating its access time either.
// Empty when it cannot be read.
std::vector<std::string> FolderNames(const std::string& path);

// Whether two states of a file describe the same content: same file, size
// and modification time.
bool SameFileState(const struct stat& a, const struct stat& b);

}  // namespace tavikon::browsercache
