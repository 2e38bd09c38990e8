#include "Store.h"

#include <algorithm>
#include <cstring>

#include "FaultHook.h"
#include "Layout.h"
#include "wininet.h"

namespace tavikon::urlcache {

namespace {

// The capacity the file grows to from a given one.
uint32_t GrownCapacity(uint32_t capacity) {
  // Doubling, as Internet Explorer does, keeps the number of times the file
  // grows small while it fills up.
  return std::min<uint32_t>(MaxBlocks, std::max<uint32_t>(capacity * 2, MinBlocks));
}

uint64_t SlotValue(uint32_t key, uint32_t target) { return key | (uint64_t(target) << 32); }

// The records met so far, one bit a block: two slots naming one record (a
// writer died while moving it to its slot, or damage) give it once. An
// offset no record can start at is not remembered; nothing reads there.
class TSeenRecords {
 public:
  explicit TSeenRecords(uint64_t fileSize) : FSeen(fileSize > EntryStart ? (fileSize - EntryStart) / BlockSize : 0) {}
  bool First(uint32_t offset) {
    if (offset < EntryStart || (offset - EntryStart) % BlockSize != 0) return true;
    uint64_t block = (offset - EntryStart) / BlockSize;
    if (block >= FSeen.size()) return true;
    bool first = !FSeen[block];
    FSeen[block] = true;
    return first;
  }

 private:
  std::vector<bool> FSeen;
};

}  // namespace

TStore::TStore(TIndex& index) : FIndex(index) {
  TByteView file = FIndex.View();
  FHeader = ParseFileHeader(file);
  if (!FHeader) return;
  FChain = ReadHashChain(file, FHeader->HashTableOffset);
  RepairTornGrowth();
  // The file may be longer than the header says when a writer stopped
  // between extending it and writing the new header; the tail is unused.
  FWritable = file.Size() >= EntryStart && FHeader->FileSize <= file.Size() &&
              FHeader->CapacityBlocks <= MaxBlocks && IndexSizeFor(FHeader->CapacityBlocks) == FHeader->FileSize &&
              FHeader->FolderCount <= MaxFolders && FChain.Sound;
}

void TStore::RepairTornGrowth() {
  // A writer that died while growing the file left the new capacity with
  // the old file size: the file already has the room, so the size follows.
  uint32_t capacity = FHeader->CapacityBlocks;
  if (capacity > MaxBlocks || IndexSizeFor(capacity) > FIndex.Size() ||
      IndexSizeFor(capacity) == FHeader->FileSize || FHeader->FileSize < EntryStart ||
      (FHeader->FileSize - EntryStart) % BlockSize != 0 ||
      GrownCapacity(uint32_t((FHeader->FileSize - EntryStart) / BlockSize)) != capacity)
    return;
  FHeader->FileSize = uint32_t(IndexSizeFor(capacity));
  FIndex.PutU32(HeaderFileSize, FHeader->FileSize);
}

TBytes TStore::NewImage(const std::vector<std::string>& folderNames, uint64_t cacheLimit) {
  TBytes header(IndexSizeFor(MinBlocks), 0);
  std::memcpy(header.data(), Signature.data(), Signature.size());
  WriteU32(header.data() + HeaderFileSize, uint32_t(header.size()));
  WriteU32(header.data() + HeaderCapacityBlocks, MinBlocks);
  WriteU64(header.data() + HeaderCacheLimit, cacheLimit);
  TIndex index(std::move(header));
  TStore store(index);
  store.AddHashTable();
  for (const auto& name : folderNames) store.AddFolder(name);
  return index.Release();
}

std::vector<uint32_t> TStore::SlotTargets() const {
  std::vector<uint32_t> targets;
  TByteView file = FIndex.View();
  TSeenRecords seen(file.Size());
  for (uint32_t table : FChain.Tables) {
    for (uint32_t i = 0; i < SlotCount; ++i) {
      uint64_t slot = SlotOffset(table, i);
      uint32_t target = file.U32(slot + 4);
      if (!IsEmptySlot(file.U32(slot)) && seen.First(target)) targets.push_back(target);
    }
  }
  return targets;
}

std::optional<TUrlRecord> TStore::Record(uint64_t offset) const {
  if (!FHeader) return std::nullopt;
  return ParseUrlRecord(FIndex.View(), offset, FHeader->Folders);
}

std::optional<TStore::TFound> TStore::Find(std::string_view url) const {
  if (!FHeader) return std::nullopt;
  uint32_t hash = UrlHash(url), whole = WholeUrlHash(url);
  if (auto found = FindIn(url, hash)) return found;
  if (whole == hash) return std::nullopt;
  auto found = FindIn(url, whole);
  if (found) found->EarlierSlot = true;
  return found;
}

std::optional<TStore::TFound> TStore::FindIn(std::string_view url, uint32_t hash) const {
  TByteView file = FIndex.View();
  uint32_t bucket = hash % BucketCount;
  for (uint32_t table : FChain.Tables) {
    for (uint32_t i = 0; i < BucketSlots; ++i) {
      uint64_t slot = SlotOffset(table, bucket * BucketSlots + i);
      uint32_t key = file.U32(slot);
      if (IsEmptySlot(key) || (key >> SlotFlagBits) != (hash >> SlotFlagBits)) continue;
      // Different URLs can share a hash: only the stored text decides.
      auto record = Record(file.U32(slot + 4));
      if (record && record->Url == url) return TFound{slot, std::move(*record)};
    }
  }
  return std::nullopt;
}

bool TStore::BlockUsed(uint32_t block) const {
  return (FIndex.View().U8(BitmapOffset + block / 8) >> (block % 8)) & 1;
}

void TStore::MarkBlocks(uint32_t first, uint32_t count, bool used) {
  for (uint32_t block = first; block < first + count; ++block) {
    uint8_t* byte = FIndex.Change(BitmapOffset + block / 8, 1);
    uint8_t bit = uint8_t(1u << (block % 8));
    *byte = used ? (*byte | bit) : (*byte & ~bit);
  }
  uint32_t inUse = used ? FHeader->BlocksInUse + count : FHeader->BlocksInUse - std::min(FHeader->BlocksInUse, count);
  FHeader->BlocksInUse = inUse;
  FIndex.PutU32(HeaderBlocksInUse, inUse);
  if (!used) FFirstFree = std::min(FFirstFree, first);
}

std::optional<uint32_t> TStore::FindFreeRun(uint32_t blocks) {
  uint32_t capacity = FHeader->CapacityBlocks;
  TByteView file = FIndex.View();
  // Whole bytes of used blocks are skipped at once: a full cache is mostly that.
  while (FFirstFree < capacity && (FFirstFree % 8 == 0) && FFirstFree + 8 <= capacity &&
         file.U8(BitmapOffset + FFirstFree / 8) == 0xFF)
    FFirstFree += 8;
  while (FFirstFree < capacity && BlockUsed(FFirstFree)) ++FFirstFree;
  uint32_t run = 0;
  for (uint32_t block = FFirstFree; block < capacity; ++block) {
    if (BlockUsed(block)) {
      run = 0;
      continue;
    }
    if (++run == blocks) return block + 1 - blocks;
  }
  return std::nullopt;
}

bool TStore::GrowCapacity() {
  uint32_t capacity = FHeader->CapacityBlocks;
  if (capacity >= MaxBlocks) return false;
  uint32_t grown = GrownCapacity(capacity);
  uint64_t size = IndexSizeFor(grown);
  // The file first, then the capacity that may use it, then the size the
  // header gives (a torn pair is repaired by the next writer).
  if (!FIndex.Grow(size)) return false;
  FaultPoint();
  FHeader->CapacityBlocks = grown;
  FIndex.PutU32(HeaderCapacityBlocks, grown);
  FaultPoint();
  FHeader->FileSize = uint32_t(size);
  FIndex.PutU32(HeaderFileSize, uint32_t(size));
  FaultPoint();
  return true;
}

std::optional<uint32_t> TStore::FindRoom(uint32_t blocks) {
  if (blocks == 0 || blocks > MaxBlocks) return std::nullopt;
  for (;;) {
    if (auto first = FindFreeRun(blocks)) return uint32_t(EntryStart + uint64_t(*first) * BlockSize);
    if (!GrowCapacity()) return std::nullopt;
  }
}

void TStore::MarkUsed(uint32_t offset, uint32_t blocks) {
  MarkBlocks((offset - EntryStart) / BlockSize, blocks, true);
  FaultPoint();
}

std::optional<uint32_t> TStore::AddHashTable() {
  // Written while its blocks are still free, so that a reader that walks
  // the allocated blocks never meets half a table.
  auto offset = FindRoom(HashTableBlocks);
  if (!offset) return std::nullopt;
  uint8_t* p = FIndex.Change(*offset, uint64_t(HashTableBlocks) * BlockSize);
  std::memset(p, 0, uint64_t(HashTableBlocks) * BlockSize);
  std::memcpy(p, HashSignature.data(), 4);
  WriteU32(p + RecordBlocks, HashTableBlocks);
  WriteU32(p + HashNext, 0);
  uint32_t sequence = 0;
  if (!FChain.Tables.empty()) sequence = FIndex.View().U32(uint64_t(FChain.Tables.back()) + HashSequence) + 1;
  WriteU32(p + HashSequence, sequence);
  for (uint32_t i = 0; i < SlotCount; ++i) {
    WriteU32(p + HashSlots + i * SlotSize, SlotFree);
    WriteU32(p + HashSlots + i * SlotSize + 4, SlotFree);
  }
  FaultPoint();
  MarkUsed(*offset, HashTableBlocks);
  // Linked in only once whole.
  if (FChain.Tables.empty()) {
    FHeader->HashTableOffset = *offset;
    FIndex.PutU32(HeaderHashTableOffset, *offset);
  } else {
    FIndex.PutU32(uint64_t(FChain.Tables.back()) + HashNext, *offset);
  }
  FaultPoint();
  FChain.Tables.push_back(*offset);
  return *offset;
}

std::optional<uint64_t> TStore::FreeSlotFor(uint32_t hash) {
  uint32_t bucket = hash % BucketCount;
  TByteView file = FIndex.View();
  for (uint32_t table : FChain.Tables) {
    for (uint32_t i = 0; i < BucketSlots; ++i) {
      uint64_t slot = SlotOffset(table, bucket * BucketSlots + i);
      if (IsEmptySlot(file.U32(slot))) return slot;
    }
  }
  // Every table has this bucket full: the chain gets one more table.
  auto table = AddHashTable();
  if (!table) return std::nullopt;
  return SlotOffset(*table, bucket * BucketSlots);
}

void TStore::AdjustUsage(const TUrlRecord& record, bool add) {
  if (record.HasFile && record.Folder < FHeader->Folders.size()) {
    TFolder& folder = FHeader->Folders[record.Folder];
    folder.FileCount = add ? folder.FileCount + 1 : folder.FileCount - std::min(folder.FileCount, 1u);
    FIndex.PutU32(HeaderFolders + uint64_t(record.Folder) * FolderEntrySize, folder.FileCount);
  }
  bool exempt = record.EntryType & STICKY_CACHE_ENTRY;
  uint64_t& usage = exempt ? FHeader->ExemptUsage : FHeader->CacheUsage;
  usage = add ? usage + record.Size : usage - std::min(usage, record.Size);
  FIndex.PutU64(exempt ? HeaderExemptUsage : HeaderCacheUsage, usage);
}

std::vector<TStore::TFound> TStore::Entries() const {
  std::vector<TFound> entries;
  if (!FHeader) return entries;
  TByteView file = FIndex.View();
  TSeenRecords seen(file.Size());
  for (uint32_t table : FChain.Tables) {
    for (uint32_t i = 0; i < SlotCount; ++i) {
      uint64_t slot = SlotOffset(table, i);
      uint32_t target = file.U32(slot + 4);
      if (IsEmptySlot(file.U32(slot)) || !seen.First(target)) continue;
      if (auto record = Record(target)) entries.push_back(TFound{slot, std::move(*record)});
    }
  }
  return entries;
}

void TStore::SetUsage(uint64_t cacheUsage, uint64_t exemptUsage) {
  FHeader->CacheUsage = cacheUsage;
  FHeader->ExemptUsage = exemptUsage;
  FIndex.PutU64(HeaderCacheUsage, cacheUsage);
  FIndex.PutU64(HeaderExemptUsage, exemptUsage);
}

// Two readers must agree on what is there: msiecfexport takes every
// allocated block that starts with a record signature, this library every
// record a hash slot points at that starts with one. So a record is written
// unsigned, allocated, pointed at, and only then signed: the signature is
// the one store that makes it visible to both. Removal takes the signature
// away first.

void TStore::Remove(const TFound& found) {
  FIndex.PutU32(found.Record.Offset, 0);
  FaultPoint();
  // The slot is marked deleted; its offset stays, as Internet Explorer
  // leaves it.
  FIndex.PutU64(found.Slot, SlotValue(SlotDeleted, FIndex.View().U32(found.Slot + 4)));
  FaultPoint();
  Release(found.Record);
}

void TStore::Release(const TUrlRecord& record) {
  MarkBlocks((record.Offset - EntryStart) / BlockSize, record.Blocks, false);
  AdjustUsage(record, false);
  FaultPoint();
}

void TStore::Sign(uint32_t offset) {
  uint32_t signature = 0;
  std::memcpy(&signature, UrlSignature.data(), 4);
  FIndex.PutU32(offset, signature);
  FaultPoint();
}

std::optional<uint32_t> TStore::PlaceRecord(const TUrlRecord& record) {
  TBytes bytes = BuildUrlRecord(record);
  if (bytes.size() / BlockSize > MaxBlocks) return std::nullopt;
  uint32_t blocks = uint32_t(bytes.size() / BlockSize);
  std::memset(bytes.data() + RecordSignature, 0, 4);
  auto offset = FindRoom(blocks);
  if (!offset) return std::nullopt;
  std::memcpy(FIndex.Change(*offset, bytes.size()), bytes.data(), bytes.size());
  FaultPoint();
  MarkUsed(*offset, blocks);
  // Counted before it is visible: a crash then counts usage high, which a
  // trim corrects, never low, which would let the cache outgrow its limit.
  TUrlRecord placed = record;
  placed.Offset = *offset;
  placed.Blocks = blocks;
  AdjustUsage(placed, true);
  FaultPoint();
  return offset;
}

TErrorCode TStore::Add(const TUrlRecord& record) {
  uint32_t hash = UrlHash(record.Url);
  // The slot first: if the chain cannot grow, no record is left behind
  // without a slot.
  auto slot = FreeSlotFor(hash);
  if (!slot) return ERROR_DISK_FULL;
  auto offset = PlaceRecord(record);
  if (!offset) return ERROR_DISK_FULL;
  FIndex.PutU64(*slot, SlotValue(hash & ~SlotFlagMask, *offset));
  FaultPoint();
  Sign(*offset);
  return ERROR_SUCCESS;
}

void TStore::SetExemptDelta(const TFound& found, uint32_t seconds) {
  FIndex.PutU32(found.Record.Offset + UrlExemptDelta, seconds);
}

TErrorCode TStore::Replace(const TFound& found, const TUrlRecord& record) {
  uint32_t hash = UrlHash(record.Url);
  // A record in its earlier slot gets one in Internet Explorer's bucket;
  // when none can be had, it stays where it is, still found there.
  std::optional<uint64_t> ieSlot;
  if (found.EarlierSlot) ieSlot = FreeSlotFor(hash);
  auto offset = PlaceRecord(record);
  if (!offset) return ERROR_DISK_FULL;
  // Signed before the slot moves, and the old one unsigned after: a crash
  // in between shows msiecfexport both versions for a moment, each whole,
  // rather than neither.
  Sign(*offset);
  uint32_t key = found.EarlierSlot ? FIndex.View().U32(found.Slot) : hash & ~SlotFlagMask;
  FIndex.PutU64(found.Slot, SlotValue(key, *offset));
  FaultPoint();
  FIndex.PutU32(found.Record.Offset, 0);
  FaultPoint();
  Release(found.Record);
  if (ieSlot) {
    // Both slots name the new record for a moment (read once), then only
    // Internet Explorer's does.
    FIndex.PutU64(*ieSlot, SlotValue(hash & ~SlotFlagMask, *offset));
    FaultPoint();
    FIndex.PutU64(found.Slot, SlotValue(SlotDeleted, *offset));
    FaultPoint();
  }
  return ERROR_SUCCESS;
}

std::vector<uint32_t> TStore::ReclaimUnreachedBlocks() {
  // Read straight from the slots and the bitmap, without parsing the
  // records: on a full index this runs before a commit, within its budget.
  uint32_t capacity = FHeader->CapacityBlocks;
  TByteView file = FIndex.View();
  std::vector<uint8_t> reached(capacity, 0);
  auto reach = [&](uint64_t offset, uint64_t blocks) {
    if (offset < EntryStart || (offset - EntryStart) % BlockSize != 0) return;
    uint64_t first = (offset - EntryStart) / BlockSize;
    std::fill(reached.begin() + std::min<uint64_t>(first, capacity),
              reached.begin() + std::min<uint64_t>(first + blocks, capacity), 1);
  };
  // Slots may name records other than URL records (REDR in Internet
  // Explorer's containers): their blocks are theirs. A slot that names an
  // unsigned record is one a removal had not yet marked deleted.
  for (uint32_t table : FChain.Tables) {
    reach(table, file.U32(uint64_t(table) + RecordBlocks));
    for (uint32_t i = 0; i < SlotCount; ++i) {
      uint64_t slot = SlotOffset(table, i);
      uint32_t target = file.U32(slot + 4);
      if (IsEmptySlot(file.U32(slot)) || target < EntryStart || target % BlockSize != 0 || !file.Holds(target, 8))
        continue;
      if (file.U32(target) != 0) reach(target, file.U32(uint64_t(target) + RecordBlocks));
      else FIndex.PutU64(slot, SlotValue(SlotDeleted, target));
    }
  }
  // Only what this library's writes leave is let go: a run that starts with
  // an unsigned record (its block count still there), a hash table outside
  // the chain, an older version of a URL a slot names elsewhere. Anything
  // else Internet Explorer marked used (its fill, records no slot names) is
  // its own and stays.
  std::vector<uint32_t> kept;
  for (uint32_t block = 0; block < capacity;) {
    uint64_t at = EntryStart + uint64_t(block) * BlockSize;
    if (reached[block] || !BlockUsed(block) || !file.Holds(at, BlockSize)) {
      ++block;
      continue;
    }
    uint32_t count = file.U32(at + RecordBlocks);
    // Its blocks must all be marked used and reached by nothing else.
    bool whole = count > 0 && count <= capacity - block;
    for (uint32_t b = block; whole && b < block + count; ++b) whole = BlockUsed(b) && !reached[b];
    auto record = file.Matches(at, UrlSignature) ? Record(at) : std::nullopt;
    auto current = record ? Find(record->Url) : std::nullopt;
    bool shadowed = current && current->Record.Offset != at;
    if (!whole || !(file.U32(at) == 0 || file.Matches(at, HashSignature) || shadowed)) {
      if (record) kept.push_back(uint32_t(at));
      block += record ? record->Blocks : 1;
      continue;
    }
    if (record) FIndex.PutU32(at, 0);  // unsigned first, as a removal does
    MarkBlocks(block, count, false);
    block += count;
  }
  return kept;
}

std::optional<uint8_t> TStore::AddFolder(const std::string& name) {
  uint32_t count = FHeader->FolderCount;
  if (count >= MaxFolders || name.size() != FolderNameLength) return std::nullopt;
  uint64_t at = HeaderFolders + uint64_t(count) * FolderEntrySize;
  uint8_t* p = FIndex.Change(at, FolderEntrySize);
  WriteU32(p, 0);
  std::memcpy(p + 4, name.data(), FolderNameLength);
  FHeader->FolderCount = count + 1;
  FIndex.PutU32(HeaderFolderCount, count + 1);
  FHeader->Folders.push_back(TFolder{0, name, IsPlainFolderName(name)});
  return uint8_t(count);
}

}  // namespace tavikon::urlcache
