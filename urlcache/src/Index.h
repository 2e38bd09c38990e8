#pragma once
// An index file image, either held in memory (a snapshot for an
// enumeration, or a new index being laid out) or mapped from the file and
// changed in place under the writer's lock. Mapped, every store lands in the
// file as it is made, so the order of the stores is the order in which a
// process that dies midway leaves them: TStore makes them in an order that
// keeps the file readable after any prefix.

#include <cstdint>

#include "Bytes.h"

namespace tavikon::urlcache {

using TErrorCode = uint32_t;  // a Windows error code, 0 for success

class TIndex {
 public:
  TIndex() = default;
  explicit TIndex(TBytes bytes);
  ~TIndex();
  TIndex(TIndex&& other) noexcept;
  TIndex& operator=(TIndex&& other) noexcept;
  TIndex(const TIndex&) = delete;
  TIndex& operator=(const TIndex&) = delete;

  // Maps the file open for reading and writing behind handle, which must
  // stay open as long as the mapping is used. The image is the whole file,
  // though never more than the largest index the format can address.
  static TErrorCode Map(int handle, TIndex& index);
  // A mapped image takes the file's size again, which another process may
  // have grown since.
  TErrorCode Refresh();

  TByteView View() const { return TByteView(FData, FSize); }
  uint64_t Size() const { return FSize; }

  // Writable bytes [offset, offset + length); the range must lie inside.
  uint8_t* Change(uint64_t offset, uint64_t length);
  // A field written by one store when it is aligned (the index's fields
  // are): a process that dies leaves either the old or the new value,
  // never half of each.
  void PutU32(uint64_t offset, uint32_t value);
  void PutU64(uint64_t offset, uint64_t value);

  // Extends the image (and a mapped file) with zero bytes. False when the
  // file cannot grow (disk full) or the size lies past what the format can
  // address.
  bool Grow(uint64_t newSize);

  // Hands the bytes of an in-memory image over.
  TBytes Release();

 private:
  void Unmap();

  TBytes FBytes;
  uint8_t* FData = nullptr;
  uint64_t FSize = 0;
  void* FMapping = nullptr;  // set when mapped
  int FHandle = -1;          // the mapped file, not owned
};

}  // namespace tavikon::urlcache
