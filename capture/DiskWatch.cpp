#include "capture/DiskWatch.h"

namespace tavikon {

bool TDiskWatch::Fits(uint64_t size, uint64_t later) {
  if (!FSpare) return true;
  const auto now = std::chrono::steady_clock::now();
  if (!FAsked || FSince >= FAskEveryBytes || now - FAskedAt >= FAskEvery) {
    // What was written before is on the disk now, and out of what it says
    // is spare.
    FAsked = true;
    FKnown = FSpare();
    FAskedAt = now;
    FSince = 0;
  }
  FSince += size;
  if (!FKnown) return true;
  const uint64_t before = FSince - size;
  const uint64_t spare = *FKnown > before ? *FKnown - before : 0;
  return later <= spare && size <= spare - later;
}

}  // namespace tavikon
