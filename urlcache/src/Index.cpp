#include "Index.h"

#include <cassert>

namespace tavikon::urlcache {

TIndex::TIndex(TBytes bytes) : FBytes(std::move(bytes)), FLoadedSize(FBytes.size()) {}

uint8_t* TIndex::Change(uint64_t offset, uint64_t length) {
  assert(View().Holds(offset, length));
  if (length > 0) {
    uint64_t last = (offset + length - 1) / PageSize;
    if (FChangedPages.size() <= last) FChangedPages.resize(last + 1, false);
    for (uint64_t page = offset / PageSize; page <= last; ++page) FChangedPages[page] = true;
  }
  return FBytes.data() + offset;
}

void TIndex::Grow(uint64_t newSize) {
  if (newSize > FBytes.size()) FBytes.resize(newSize, 0);
}

std::vector<std::pair<uint64_t, uint64_t>> TIndex::ChangedRanges() const {
  std::vector<std::pair<uint64_t, uint64_t>> ranges;
  for (uint64_t page = 0; page < FChangedPages.size(); ++page) {
    if (!FChangedPages[page]) continue;
    uint64_t start = page * PageSize;
    while (page + 1 < FChangedPages.size() && FChangedPages[page + 1]) ++page;
    uint64_t end = std::min<uint64_t>((page + 1) * PageSize, FBytes.size());
    if (end > start) ranges.emplace_back(start, end - start);
  }
  return ranges;
}

}  // namespace tavikon::urlcache
