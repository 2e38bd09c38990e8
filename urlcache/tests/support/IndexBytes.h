#pragma once
// An index.dat read and changed as plain bytes, for tests that put records
// and slots where another writer (Internet Explorer, an earlier build)
// would have put them.

#include <cstdint>
#include <string>
#include <vector>

namespace tavikon::urlcache::testing {

uint32_t GetU32(const std::string& bytes, size_t at);
void SetU32(std::string& bytes, size_t at, uint32_t value);

// One slot of the hash tables that names a record.
struct TSlotAt {
  size_t Offset;    // of the slot in the file
  uint32_t Bucket;  // 0..63
  uint32_t Key;
  uint32_t Target;  // the record's offset
  std::string Url;  // of the signed URL record there; empty when there is none
};
std::vector<TSlotAt> FilledSlots(const std::string& bytes);

// Blocks the allocation bitmap marks used, and blocks the hash tables and
// the records their slots name take.
uint32_t UsedBlocks(const std::string& bytes);
uint32_t ReachedBlocks(const std::string& bytes);

// Names target from a free slot of bucket (first hash table) with key.
// False when the bucket is full.
bool PutSlot(std::string& bytes, uint32_t bucket, uint32_t key, uint32_t target);
// Writes record into free blocks (marked used) and names it from a free
// slot of bucket with key. False when there is no room.
bool PlaceRecord(std::string& bytes, const std::string& record, uint32_t bucket, uint32_t key);

}  // namespace tavikon::urlcache::testing
