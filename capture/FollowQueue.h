#pragma once
// Which of the program's follows run: at most a few at once, the others
// waiting in the order they came, each starting when one before it ends;
// none is dropped but by Remove (its page turned out to use encryption, the
// program ends) or when too many wait already. And how much of the disk a
// follow that starts may fill: what the disk can spare (a reserve kept),
// less what the running follows still expect to write. The cache's limit
// does not bound a kept video: a feature film is larger than most caches.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <vector>

namespace tavikon {

enum class EFollowVerdict {
  Start,    // it runs now
  Wait,     // queued; Ended hands it out when its turn comes
  Refused,  // too many wait already
};

// What a starting follow may fill, and whether the disk set it.
struct TFollowBudget {
  uint64_t MaxBytes = 0;
  bool ByDisk = false;
};

// A follow's bound when the disk cannot be told what it can spare: a sane
// one for a video, so that a stream without end stops somewhere.
inline constexpr uint64_t kFollowBoundUntold = uint64_t{64} << 30;

// spare: what the disk can spare now (nullopt when it cannot be told);
// expected: what the running follows still expect to write.
TFollowBudget FollowBudget(std::optional<uint64_t> spare, uint64_t expected);

// TKey names one follow for the glue (a pointer of its own).
template <typename TKey>
class TFollowQueue {
 public:
  static constexpr size_t kMaxRunning = 2;
  static constexpr size_t kMaxWaiting = 64;

  explicit TFollowQueue(size_t maxRunning = kMaxRunning, size_t maxWaiting = kMaxWaiting)
      : FMaxRunning(maxRunning ? maxRunning : 1), FMaxWaiting(maxWaiting) {}

  EFollowVerdict Add(const TKey& key) {
    if (FRunning.size() < FMaxRunning && FWaiting.empty()) {
      FRunning[key] = 0;
      return EFollowVerdict::Start;
    }
    if (FWaiting.size() >= FMaxWaiting) return EFollowVerdict::Refused;
    FWaiting.push_back(key);
    return EFollowVerdict::Wait;
  }

  // The follow ended, or is no longer wanted (running or waiting). Those
  // that start now, in the order they came.
  std::vector<TKey> Ended(const TKey& key) {
    FRunning.erase(key);
    FWaiting.erase(std::remove(FWaiting.begin(), FWaiting.end(), key), FWaiting.end());
    std::vector<TKey> starting;
    while (FRunning.size() < FMaxRunning && !FWaiting.empty()) {
      starting.push_back(FWaiting.front());
      FRunning[FWaiting.front()] = 0;
      FWaiting.pop_front();
    }
    return starting;
  }

  // A running follow still expects to write this many bytes.
  void Expect(const TKey& key, uint64_t bytes) {
    if (auto found = FRunning.find(key); found != FRunning.end()) found->second = bytes;
  }
  // What the running follows but `starting` still expect to write.
  uint64_t Expected(const TKey& starting) const {
    uint64_t sum = 0;
    for (const auto& [key, bytes] : FRunning)
      if (!(key == starting)) sum += bytes;
    return sum;
  }

  bool Running(const TKey& key) const { return FRunning.count(key) != 0; }
  // Whether a follow added now would wait.
  bool WouldWait() const { return !FWaiting.empty() || FRunning.size() >= FMaxRunning; }
  size_t RunningCount() const { return FRunning.size(); }
  size_t WaitingCount() const { return FWaiting.size(); }
  // Forgets them all (the program ends).
  void Clear() {
    FRunning.clear();
    FWaiting.clear();
  }

 private:
  size_t FMaxRunning;
  size_t FMaxWaiting;
  std::map<TKey, uint64_t> FRunning;
  std::deque<TKey> FWaiting;
};

}  // namespace tavikon
