/*
 * Builds the box body first, because the size that must open the box is known only once all
 * references are written.
 */
#include "SidxBytes.h"

namespace tavikon::follow::testing {
namespace {

void Put(std::string& bytes, uint64_t value, int size) {
  // Writes the highest byte first: 0x1234 in 2 bytes gives 0x12, then 0x34.
  for (int i = size - 1; i >= 0; --i) bytes += static_cast<char>(value >> (8 * i));
}

}  // namespace

std::string SidxBytes(int version, uint32_t timescale, uint64_t earliest, uint64_t firstOffset,
                      const std::vector<TSidxReference>& references) {
  const int wide = version == 0 ? 4 : 8;
  std::string body;
  Put(body, static_cast<uint64_t>(version) << 24, 4);  // version and flags
  Put(body, 1, 4);                                     // reference_ID
  Put(body, timescale, 4);
  Put(body, earliest, wide);
  Put(body, firstOffset, wide);
  Put(body, 0, 2);
  Put(body, references.size(), 2);
  for (const TSidxReference& reference : references) {
    // The top bit holds the flag, so Size must stay below 2^31 or it would set that bit itself.
    Put(body, (uint64_t{reference.ToIndex} << 31) | reference.Size, 4);
    Put(body, reference.Duration, 4);
    Put(body, 0x90000000, 4);  // starts with a SAP of type 1
  }
  std::string box;
  // The 8 counts the size field and the four-letter type.
  Put(box, body.size() + 8, 4);
  return box + "sidx" + body;
}

}  // namespace tavikon::follow::testing
