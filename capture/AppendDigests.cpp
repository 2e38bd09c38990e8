/*
 * Remembers the size and digest of appended pieces and compares files with them. FKnown answers
 * lookups while FOrder keeps the order of arrival for dropping the oldest; both hold the same
 * pairs and change together under FLock.
 */
#include "capture/AppendDigests.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace tavikon {

void TDigest::Add(const void* data, size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  uint64_t value = FValue;
  // The state carries over between calls, so how the data is split into pieces doesn't affect the
  // digest.
  for (size_t i = 0; i < size; ++i) value = (value ^ bytes[i]) * 0x100000001b3ULL;
  FValue = value;
}

void TAppendDigests::Add(uint64_t size, uint64_t digest) {
  std::lock_guard<std::mutex> lock(FLock);
  if (!FKnown.insert({size, digest}).second) return;
  FOrder.emplace_back(size, digest);
  if (FOrder.size() > kMaxRemembered) {
    FKnown.erase(FOrder.front());
    FOrder.pop_front();
  }
}

bool TAppendDigests::KnowsSize(uint64_t size) const {
  // Zero is the lowest digest, so this finds the first pair of that size if one exists.
  auto first = FKnown.lower_bound({size, 0});
  return first != FKnown.end() && first->first == size;
}

bool TAppendDigests::HoldsFile(const std::string& pathUtf8) const {
  struct stat status {};
  if (stat(pathUtf8.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
  const uint64_t size = static_cast<uint64_t>(status.st_size);
  {
    // Released before the file is read, so slow disk access never blocks Add.
    std::lock_guard<std::mutex> lock(FLock);
    if (!KnowsSize(size)) return false;
  }
  int file = open(pathUtf8.c_str(), O_RDONLY | O_CLOEXEC);
  if (file < 0) return false;
  TDigest digest;
  std::vector<char> buffer(1 << 16);
  uint64_t read = 0;
  for (;;) {
    ssize_t got = ::read(file, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    digest.Add(buffer.data(), static_cast<size_t>(got));
    read += static_cast<uint64_t>(got);
  }
  close(file);
  std::lock_guard<std::mutex> lock(FLock);
  // A read error or a file that changed length meanwhile fails the size comparison.
  return read == size && FKnown.count({size, digest.Value()}) > 0;
}

}  // namespace tavikon
