#pragma once
// Fixed-width numbers read from bytes: Chromium's files are little-endian,
// Firefox's big-endian. Never read through packed structs.

#include <cstdint>
#include <string_view>

namespace tavikon::browsercache {

// `bytes` holds at least `Width` bytes from `at`; callers check that first.
template <typename T>
T LoadLittle(std::string_view bytes, size_t at) {
  T value = 0;
  for (size_t i = sizeof(T); i-- > 0;) value = static_cast<T>((value << 8) | static_cast<uint8_t>(bytes[at + i]));
  return value;
}

template <typename T>
T LoadBig(std::string_view bytes, size_t at) {
  T value = 0;
  for (size_t i = 0; i < sizeof(T); ++i) value = static_cast<T>((value << 8) | static_cast<uint8_t>(bytes[at + i]));
  return value;
}

}  // namespace tavikon::browsercache
