#pragma once
// Small file helpers for the tests.

#include <fstream>
#include <iterator>
#include <string>

#include "wininet.h"

namespace tavikon::urlcache::testing {

inline void WriteFile(const std::string& path, const std::string& contents) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << contents;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes the cache limit (bytes) into the header of an index.dat.
inline void WriteCacheLimit(const std::string& indexPath, uint64_t limit) {
  std::fstream index(indexPath, std::ios::in | std::ios::out | std::ios::binary);
  char bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = char(limit >> (8 * i));
  index.seekp(48);
  index.write(bytes, sizeof(bytes));
}

inline FILETIME MakeFileTime(uint64_t ticks) { return FILETIME{DWORD(ticks), DWORD(ticks >> 32)}; }

// 2015-08-25 11:05:20.2620000 UTC, and 2016-03-11 20:10:00 (a whole even
// second, as the DOS times in the index keep them).
constexpr uint64_t SomeModifiedTime = 130849743202620000ull;
constexpr uint64_t SomeExpireTime = 131021634000000000ull;

}  // namespace tavikon::urlcache::testing
