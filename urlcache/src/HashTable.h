#pragma once
// Hash table records: the chain of tables that indexes the records, and the
// hash Internet Explorer uses to place a URL in one of their 64 buckets.

#include <cstdint>
#include <string_view>
#include <vector>

#include "Bytes.h"

namespace tavikon::urlcache {

// The 32-bit hash of a URL as Internet Explorer computes it: over the URL
// without one trailing "/" ("http://a.example/" hashes as
// "http://a.example"; a lone "/" stays). Its low 6 bits pick the bucket; the
// slot key keeps the rest and puts flags in the low 6.
uint32_t UrlHash(std::string_view url);
// The hash of every byte of the URL, trailing "/" included: where earlier
// builds of this library put a URL that ends in "/". Their containers are
// still read, and such an entry moves to UrlHash's slot when next written.
uint32_t WholeUrlHash(std::string_view url);

// The hash tables in chain order, from the header's first table along the
// "next" offsets. The walk stops at the end of the chain (Sound), or early
// at a table that does not check out or at an offset seen before (a loop),
// so it always ends; the tables read so far are still returned.
struct THashChain {
  std::vector<uint32_t> Tables;  // file offsets
  bool Sound = true;
};
THashChain ReadHashChain(const TByteView& file, uint32_t firstTable);

// True when a hash table record at offset checks out: aligned, inside the
// file, signed "HASH", and large enough for its 448 slots.
bool IsHashTable(const TByteView& file, uint64_t offset);

// The file offset of slot index (0..447) of the table at tableOffset.
inline uint64_t SlotOffset(uint32_t tableOffset, uint32_t index) {
  return uint64_t(tableOffset) + 16 + uint64_t(index) * 8;
}

// True for a slot that holds no record: marked free or deleted.
bool IsEmptySlot(uint32_t key);

}  // namespace tavikon::urlcache
