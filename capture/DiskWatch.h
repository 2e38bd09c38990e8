#pragma once
// How much more a long write (a followed video, a recorded stream) may put
// on the disk: what the file system can spare (TScratchFolder::SpareBytes:
// its free space less a reserve for the rest of the system), asked again
// only every few megabytes or seconds, since statvfs on every chunk of a
// stream would cost more than the write. Between two asks, what was
// written since counts as gone from what was spare.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace tavikon {

// What the disk can spare now; nullopt when it cannot be told. Tests give
// a fake disk here.
using TSpareBytes = std::function<std::optional<uint64_t>()>;

class TDiskWatch {
 public:
  static constexpr uint64_t kAskEveryBytes = 8u << 20;
  static constexpr std::chrono::milliseconds kAskEvery{2000};

  // Without `spare`, the disk bounds nothing.
  explicit TDiskWatch(TSpareBytes spare, uint64_t askEveryBytes = kAskEveryBytes,
                      std::chrono::milliseconds askEvery = kAskEvery)
      : FSpare(std::move(spare)), FAskEveryBytes(askEveryBytes), FAskEvery(askEvery) {}

  // `size` more bytes are about to be written, and
  // `later` bytes will be written after them for the same work (the build's
  // copy of what was fetched). False when the disk cannot spare both; true
  // while it cannot be told.
  bool Fits(uint64_t size, uint64_t later);

 private:
  TSpareBytes FSpare;
  uint64_t FAskEveryBytes;
  std::chrono::milliseconds FAskEvery;
  bool FAsked = false;
  std::optional<uint64_t> FKnown;  // at the last ask
  uint64_t FSince = 0;             // bytes written since then
  std::chrono::steady_clock::time_point FAskedAt{};
};

}  // namespace tavikon
