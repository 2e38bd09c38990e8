// A segment index box (sidx) as a packager writes one, for the tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tavikon::follow::testing {

struct TSidxReference {
  uint32_t Size = 0;
  uint32_t Duration = 0;
  bool ToIndex = false;  // refers to a further sidx
};

// version 0 writes 32-bit times and offsets, version 1 64-bit.
std::string SidxBytes(int version, uint32_t timescale, uint64_t earliest, uint64_t firstOffset,
                      const std::vector<TSidxReference>& references);

}  // namespace tavikon::follow::testing
