/*
 * Finds and edits hash slots, records and allocation bits directly in the bytes of an index.dat
 * held in a string. Walks start at the table offset stored at byte 32 and follow each table's link
 * at +8 until it is zero. UsedBlocks counts from the bitmap and ReachedBlocks from the tables and
 * slots, so the two totals can be compared. PlaceRecord takes its slot through PutSlot, then
 * updates the bitmap and the count at byte 40.
 */
#include "IndexBytes.h"

#include <set>

namespace tavikon::urlcache::testing {

namespace {
constexpr size_t EntryStart = 0x4000, Bitmap = 0x250, Block = 128;
constexpr uint32_t SlotFree = 3, SlotDeleted = 1;

bool Used(const std::string& bytes, uint32_t block) { return (uint8_t(bytes[Bitmap + block / 8]) >> (block % 8)) & 1; }
}  // namespace

uint32_t GetU32(const std::string& bytes, size_t at) {
  uint32_t v = 0;
  // Little-endian: the bytes 34 12 00 00 give 0x1234. at() throws std::out_of_range past the end.
  for (int i = 3; i >= 0; --i) v = (v << 8) | uint8_t(bytes.at(at + i));
  return v;
}

void SetU32(std::string& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes.at(at + i) = char(value >> (8 * i));
}

std::vector<TSlotAt> FilledSlots(const std::string& bytes) {
  std::vector<TSlotAt> slots;
  uint32_t tables = 0;
  // The cap of 64 tables ends the walk when the links form a loop.
  for (uint32_t table = GetU32(bytes, 32); table != 0 && tables < 64; table = GetU32(bytes, table + 8), ++tables) {
    for (uint32_t i = 0; i < 448; ++i) {
      size_t slot = table + 16 + 8 * i;
      uint32_t key = GetU32(bytes, slot), target = GetU32(bytes, slot + 4);
      if (key == SlotFree || key == SlotDeleted) continue;
      std::string url;
      if (target + 4 <= bytes.size() && bytes.compare(target, 4, "URL ") == 0)
        url = bytes.c_str() + target + GetU32(bytes, target + 52);
      // Seven slots make a bucket, so slot 447 is in bucket 63.
      slots.push_back(TSlotAt{slot, i / 7, key, target, url});
    }
  }
  return slots;
}

uint32_t UsedBlocks(const std::string& bytes) {
  uint32_t used = 0;
  for (uint32_t block = 0; block < GetU32(bytes, 36); ++block) used += Used(bytes, block);
  return used;
}

uint32_t ReachedBlocks(const std::string& bytes) {
  uint32_t reached = 0, tables = 0;
  for (uint32_t table = GetU32(bytes, 32); table != 0 && tables < 64; table = GetU32(bytes, table + 8), ++tables)
    reached += GetU32(bytes, table + 4);
  // Several slots may name one record; the set makes its blocks count once.
  std::set<uint32_t> targets;
  for (const TSlotAt& slot : FilledSlots(bytes))
    if (targets.insert(slot.Target).second) reached += GetU32(bytes, slot.Target + 4);
  return reached;
}

bool PutSlot(std::string& bytes, uint32_t bucket, uint32_t key, uint32_t target) {
  uint32_t table = GetU32(bytes, 32);
  for (uint32_t i = bucket * 7; i < bucket * 7 + 7; ++i) {
    size_t slot = table + 16 + 8 * i;
    uint32_t old = GetU32(bytes, slot);
    if (old != SlotFree && old != SlotDeleted) continue;
    SetU32(bytes, slot, key);
    SetU32(bytes, slot + 4, target);
    return true;
  }
  return false;
}

bool PlaceRecord(std::string& bytes, const std::string& record, uint32_t bucket, uint32_t key) {
  uint32_t blocks = uint32_t(record.size() / Block), capacity = GetU32(bytes, 36);
  uint32_t first = 0, run = 0;
  for (uint32_t block = 0; block < capacity && run < blocks; ++block) {
    run = Used(bytes, block) ? 0 : run + 1;
    // With blocks 0 and 1 used and two wanted, run reaches 2 at block 3 and first is 3 + 1 - 2 =
    // 2.
    first = block + 1 - run;
  }
  // The slot is claimed only after a run is found, so either failure leaves bytes unchanged.
  if (run < blocks || !PutSlot(bytes, bucket, key, uint32_t(EntryStart + first * Block))) return false;
  bytes.replace(EntryStart + first * Block, record.size(), record);
  for (uint32_t b = first; b < first + blocks; ++b)
    bytes[Bitmap + b / 8] = char(bytes[Bitmap + b / 8] | (1 << (b % 8)));
  SetU32(bytes, 40, GetU32(bytes, 40) + blocks);
  return true;
}

}  // namespace tavikon::urlcache::testing
