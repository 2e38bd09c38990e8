#pragma once
// A private folder for bodies on their way into the cache (written as they
// arrive, committed when whole). Each run has its own; the folders of runs
// that ended without cleaning up are removed when the next one starts.

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

namespace tavikon {

class TScratchFolder {
 public:
  // Makes "capture-PID-XXXXXX" (mode 0700) in parentUtf8, creating the
  // parent (0700) when needed and closing one left open to others. Valid()
  // is false when that fails.
  explicit TScratchFolder(const std::string& parentUtf8);
  ~TScratchFolder();
  TScratchFolder(const TScratchFolder&) = delete;
  TScratchFolder& operator=(const TScratchFolder&) = delete;

  bool Valid() const { return !FPath.empty(); }
  const std::string& Path() const { return FPath; }
  // A path in the folder that no other call returns; nothing is created.
  // Safe from any thread.
  std::string NewFilePath(const char* prefix);
  // What the folder's file system can spare now (SpareDiskBytes); nullopt
  // when it cannot be told.
  std::optional<uint64_t> SpareBytes() const;

 private:
  std::string FPath;
  std::atomic<unsigned> FNext{0};
};

// What TAVIKON_TEST_SPARE_BYTES (a count of bytes) says the disk can spare
// at most, read once; for tests alone, which cannot fill a real disk to see
// what a full one does. nullopt when it is unset or not a number.
std::optional<uint64_t> TestSpareBytes();

// Of freeBytes free on a file system of totalBytes, what a fetch may fill:
// a reserve stays free for the rest of the system, the larger of 2 GiB and
// 5 % of the file system.
uint64_t SpareDiskBytes(uint64_t freeBytes, uint64_t totalBytes);

}  // namespace tavikon
