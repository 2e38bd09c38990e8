#pragma once
// An index file held in memory: read whole under the file lock, changed in
// place, and written back page by page, only where it changed.

#include <cstdint>
#include <utility>
#include <vector>

#include "Bytes.h"

namespace tavikon::urlcache {

class TIndex {
 public:
  TIndex() = default;
  explicit TIndex(TBytes bytes);

  TByteView View() const { return TByteView(FBytes.data(), FBytes.size()); }
  uint64_t Size() const { return FBytes.size(); }
  // The size the file had when it was read; Grow makes the image longer.
  uint64_t LoadedSize() const { return FLoadedSize; }

  // Writable bytes [offset, offset + length), marked for writing back. The
  // range must lie inside the image.
  uint8_t* Change(uint64_t offset, uint64_t length);
  void PutU32(uint64_t offset, uint32_t value) { WriteU32(Change(offset, 4), value); }
  void PutU64(uint64_t offset, uint64_t value) { WriteU64(Change(offset, 8), value); }

  // Extends the image with zero bytes (as extending the file does).
  void Grow(uint64_t newSize);

  // The changed ranges, in file order, each [offset, offset + length).
  std::vector<std::pair<uint64_t, uint64_t>> ChangedRanges() const;

  // Hands the bytes over, for a snapshot that outlives the file lock.
  TBytes Release() { return std::move(FBytes); }

 private:
  static constexpr uint64_t PageSize = 4096;
  TBytes FBytes;
  uint64_t FLoadedSize = 0;
  std::vector<bool> FChangedPages;
};

}  // namespace tavikon::urlcache
