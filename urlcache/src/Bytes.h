#pragma once
// Little-endian fields of index.dat, read and written byte by byte so that
// the layout never depends on the compiler's packing or the host's byte
// order. Callers check that the field lies inside the buffer first: these
// helpers only assert it.

#include <cassert>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace tavikon::urlcache {

using TBytes = std::vector<uint8_t>;

inline uint16_t ReadU16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

inline uint32_t ReadU32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

inline uint64_t ReadU64(const uint8_t* p) { return ReadU32(p) | (uint64_t(ReadU32(p + 4)) << 32); }

inline void WriteU16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

inline void WriteU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

inline void WriteU64(uint8_t* p, uint64_t v) {
  WriteU32(p, uint32_t(v));
  WriteU32(p + 4, uint32_t(v >> 32));
}

// A read-only view of the whole index file with bounds-checked access.
class TByteView {
 public:
  TByteView(const uint8_t* data, uint64_t size) : FData(data), FSize(size) {}

  uint64_t Size() const { return FSize; }
  const uint8_t* Data() const { return FData; }
  bool Holds(uint64_t offset, uint64_t length) const {
    return offset <= FSize && length <= FSize - offset;
  }
  uint32_t U32(uint64_t offset) const {
    assert(Holds(offset, 4));
    return ReadU32(FData + offset);
  }
  uint64_t U64(uint64_t offset) const {
    assert(Holds(offset, 8));
    return ReadU64(FData + offset);
  }
  uint16_t U16(uint64_t offset) const {
    assert(Holds(offset, 2));
    return ReadU16(FData + offset);
  }
  uint8_t U8(uint64_t offset) const {
    assert(Holds(offset, 1));
    return FData[offset];
  }
  bool Matches(uint64_t offset, std::string_view text) const {
    return Holds(offset, text.size()) && std::memcmp(FData + offset, text.data(), text.size()) == 0;
  }

 private:
  const uint8_t* FData;
  uint64_t FSize;
};

}  // namespace tavikon::urlcache
