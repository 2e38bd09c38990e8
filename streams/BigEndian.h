// Reading and writing big-endian numbers in bytes that came from a page: every
// read says whether the bytes were there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tavikon::streams {

// The `width`-byte number at `at`; false when the bytes end first.
inline bool ReadBigEndian(std::string_view bytes, size_t at, size_t width, uint64_t& value) {
  if (at > bytes.size() || width > bytes.size() - at || width > 8) return false;
  value = 0;
  for (size_t i = 0; i < width; ++i) value = (value << 8) | static_cast<uint8_t>(bytes[at + i]);
  return true;
}

inline void WriteBigEndian(std::string& bytes, size_t at, size_t width, uint64_t value) {
  for (size_t i = width; i-- > 0; value >>= 8) bytes[at + i] = static_cast<char>(value & 0xFF);
}

}  // namespace tavikon::streams
