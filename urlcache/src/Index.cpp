/*
 * Keeps one index image behind FData, which points either into the owned vector FBytes or at a
 * shared file mapping; FMapping tells which. Reads go through View and changes through Change,
 * PutU32 and PutU64, all bounded by FSize. Unmapping never closes the handle.
 */
#include "Index.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cassert>
#include <cerrno>

#include "LastError.h"
#include "Layout.h"
#include "wininet.h"

namespace tavikon::urlcache {

TIndex::TIndex(TBytes bytes) : FBytes(std::move(bytes)), FData(FBytes.data()), FSize(FBytes.size()) {}

TIndex::~TIndex() { Unmap(); }

// The field defaults are already in place, so the Unmap inside the assignment finds nothing to
// release.
TIndex::TIndex(TIndex&& other) noexcept { *this = std::move(other); }

TIndex& TIndex::operator=(TIndex&& other) noexcept {
  if (this == &other) return *this;
  Unmap();
  FBytes = std::move(other.FBytes);
  FMapping = other.FMapping;
  FHandle = other.FHandle;
  FSize = other.FSize;
  // A mapping keeps its address when moved; owned bytes are found again through the vector that
  // now holds them.
  FData = FMapping ? other.FData : FBytes.data();
  other.FMapping = nullptr;
  other.FHandle = -1;
  other.FData = nullptr;
  other.FSize = 0;
  return *this;
}

void TIndex::Unmap() {
  // The mapping always spans the largest index, whatever the file's size.
  if (FMapping) munmap(FMapping, MaxIndexSize);
  FMapping = nullptr;
}

TErrorCode TIndex::Map(int handle, TIndex& index) {
  struct stat info{};
  if (fstat(handle, &info) != 0) return ErrorFromErrno(errno);
  // Mapped at the largest size the format allows, so growing the file
  // needs no new mapping; only the bytes inside the file are ever touched.
  void* mapping = mmap(nullptr, MaxIndexSize, PROT_READ | PROT_WRITE, MAP_SHARED, handle, 0);
  if (mapping == MAP_FAILED) return ErrorFromErrno(errno);
  // Drops what index held before, but only once the new mapping exists, so a failed call leaves it
  // intact.
  index = TIndex();
  index.FMapping = mapping;
  index.FHandle = handle;
  index.FData = static_cast<uint8_t*>(mapping);
  index.FSize = std::min<uint64_t>(uint64_t(info.st_size), MaxIndexSize);
  return ERROR_SUCCESS;
}

TErrorCode TIndex::Refresh() {
  struct stat info{};
  if (fstat(FHandle, &info) != 0) return ErrorFromErrno(errno);
  FSize = std::min<uint64_t>(uint64_t(info.st_size), MaxIndexSize);
  return ERROR_SUCCESS;
}

uint8_t* TIndex::Change(uint64_t offset, uint64_t length) {
  // Checked only where assertions are enabled; callers must have established the range themselves.
  assert(View().Holds(offset, length));
  (void)length;
  return FData + offset;
}

void TIndex::PutU32(uint64_t offset, uint32_t value) {
  static_assert(std::endian::native == std::endian::little, "the index is little-endian");
  uint8_t* p = Change(offset, 4);
  // An atomic_ref needs an aligned address, so a misaligned field takes the plain byte write and
  // loses the single-store guarantee.
  if (offset % 4 != 0) return WriteU32(p, value);
  std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(p)).store(value, std::memory_order_relaxed);
}

void TIndex::PutU64(uint64_t offset, uint64_t value) {
  uint8_t* p = Change(offset, 8);
  if (offset % 8 != 0) return WriteU64(p, value);
  std::atomic_ref<uint64_t>(*reinterpret_cast<uint64_t*>(p)).store(value, std::memory_order_relaxed);
}

bool TIndex::Grow(uint64_t newSize) {
  if (newSize <= FSize) return true;
  // The limit is 16384 + 126336 * 128 = 16187392 bytes.
  if (newSize > MaxIndexSize) return false;
  if (!FMapping) {
    // Resizing may move the buffer, so views and pointers taken before a Grow must not be used
    // after it.
    FBytes.resize(newSize, 0);
    FData = FBytes.data();
  } else {
    while (ftruncate(FHandle, off_t(newSize)) != 0) {
      if (errno != EINTR) return false;
    }
  }
  FSize = newSize;
  return true;
}

TBytes TIndex::Release() {
  assert(!FMapping);
  TBytes bytes = std::move(FBytes);
  FData = nullptr;
  FSize = 0;
  return bytes;
}

}  // namespace tavikon::urlcache
