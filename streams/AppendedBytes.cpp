/*
 * Joins recorded appends into one stream by keeping two offsets for each: where its bytes lie in
 * the file and where they start in the stream. Open or OpenMemory must come first, as they build
 * that table through Index. A read turns a stream range into file ranges, then copies them from
 * the file or from memory. Peek refills its window by the same path.
 */
#include "streams/AppendedBytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tavikon::streams {

TAppendedBytes::~TAppendedBytes() {
  if (FFile >= 0) close(FFile);
}

bool TAppendedBytes::Open(const std::string& dataFile, const std::vector<TRecordedAppend>& appends,
                          std::string& error) {
  FFile = open(dataFile.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat status {};
  if (FFile < 0 || fstat(FFile, &status) != 0) {
    error = "cannot open " + dataFile + ": " + strerror(errno);
    return false;
  }
  Index(appends, static_cast<uint64_t>(status.st_size));
  return true;
}

void TAppendedBytes::OpenMemory(std::string bytes, const std::vector<TRecordedAppend>& appends) {
  FMemory = std::move(bytes);
  FInMemory = true;
  Index(appends, FMemory.size());
}

// Appends left with no bytes are dropped, so FStarts rises strictly and an index here can differ
// from the one in the recorded list. In a file of 120 bytes, an append of 50 at offset 100 is cut
// to 20.
void TAppendedBytes::Index(const std::vector<TRecordedAppend>& appends, uint64_t fileSize) {
  for (TRecordedAppend append : appends) {
    if (append.Offset >= fileSize) continue;
    append.Size = std::min(append.Size, fileSize - append.Offset);
    if (append.Size == 0) continue;
    FStarts.push_back(FSize);
    FAppends.push_back(append);
    FSize += append.Size;
  }
}

size_t TAppendedBytes::AppendAt(uint64_t offset) const {
  // With starts 0 and 100, offset 99 gives 0 and offset 100 gives 1. An empty table also gives 0,
  // so callers must check the index.
  auto after = std::upper_bound(FStarts.begin(), FStarts.end(), offset);
  return after == FStarts.begin() ? 0 : static_cast<size_t>(after - FStarts.begin()) - 1;
}

void TAppendedBytes::FileRanges(uint64_t offset, uint64_t size, std::vector<TFileRange>& to) const {
  if (offset >= FSize) return;
  size = std::min(size, FSize - offset);
  for (size_t index = AppendAt(offset); size > 0 && index < FAppends.size(); ++index) {
    // Nonzero only for the first append, since later rounds begin exactly at an append's start.
    uint64_t within = offset - FStarts[index];
    uint64_t take = std::min(size, FAppends[index].Size - within);
    uint64_t fileOffset = FAppends[index].Offset + within;
    // Appends that lie back to back in the file become one range, and so one read.
    if (!to.empty() && to.back().Offset + to.back().Size == fileOffset)
      to.back().Size += take;
    else
      to.push_back({fileOffset, take});
    offset += take;
    size -= take;
  }
}

bool TAppendedBytes::ReadFileRange(const TFileRange& range, char* to) const {
  if (FInMemory) {
    if (range.Offset > FMemory.size() || range.Size > FMemory.size() - range.Offset) return false;
    memcpy(to, FMemory.data() + range.Offset, range.Size);
    return true;
  }
  uint64_t done = 0;
  while (done < range.Size) {
    ssize_t got = pread(FFile, to + done, range.Size - done, static_cast<off_t>(range.Offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<uint64_t>(got);
  }
  return true;
}

std::string TAppendedBytes::Read(uint64_t offset, size_t size) const {
  std::string bytes;
  ReadInto(offset, size, bytes);
  return bytes;
}

void TAppendedBytes::ReadInto(uint64_t offset, size_t size, std::string& to) const {
  std::vector<TFileRange> ranges;
  FileRanges(offset, size, ranges);
  to.clear();
  for (const TFileRange& range : ranges) {
    size_t at = to.size();
    to.resize(at + range.Size);
    if (!ReadFileRange(range, to.data() + at)) {
      // Takes the failed range off again, so the caller gets a shorter result and not zero bytes
      // posing as data.
      to.resize(at);
      break;
    }
  }
}

std::string_view TAppendedBytes::Peek(uint64_t offset, size_t size) const {
  constexpr size_t WindowBytes = 64 << 10;
  // Clamped to the stream's end, so asking for more than is left does not refill a window that
  // already reaches it.
  const uint64_t end = offset + std::min<uint64_t>(size, FSize - std::min(offset, FSize));
  if (offset < FWindowStart || end > FWindowStart + FWindow.size()) {
    FWindowStart = offset;
    ReadInto(offset, std::max(size, WindowBytes), FWindow);
  }
  std::string_view window(FWindow);
  return window.substr(std::min<uint64_t>(offset - FWindowStart, window.size()), size);
}

}  // namespace tavikon::streams
