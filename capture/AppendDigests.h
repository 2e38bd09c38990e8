#pragma once
// What pages appended to their streams, by size and digest: a response whose
// body is one of these is a segment a player fetched and fed to a
// MediaSource, which the recording keeps as part of its stream, so it is no
// entry of its own. Safe from any thread.

#include <cstdint>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <utility>

namespace tavikon {

// A digest computed piece by piece (64-bit FNV-1a).
class TDigest {
 public:
  void Add(const void* data, size_t size);
  uint64_t Value() const { return FValue; }

 private:
  uint64_t FValue = 0xcbf29ce484222325ULL;
};

class TAppendDigests {
 public:
  // The most remembered; the oldest go first.
  static constexpr size_t kMaxRemembered = 65536;

  void Add(uint64_t size, uint64_t digest);
  // Whether the file's bytes are one of the appends.
  bool HoldsFile(const std::string& pathUtf8) const;

 private:
  mutable std::mutex FLock;
  // By size first, so the sizes are a quick first look before a file is read.
  std::set<std::pair<uint64_t, uint64_t>> FKnown;
  std::deque<std::pair<uint64_t, uint64_t>> FOrder;

  bool KnowsSize(uint64_t size) const;
};

}  // namespace tavikon
