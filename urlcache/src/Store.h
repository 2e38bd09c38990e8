#pragma once
// The cache kept in one index image: finding, adding and removing URL
// records together with their hash slots, the allocation bitmap and the
// header's counters. A writer works on the mapped file under the file lock,
// so every change is made in an order that leaves a readable index at any
// point a process might die: a record is whole and allocated before the one
// store that signs it makes it visible; a record is unsigned before its
// slot and blocks are let go. Dying in between leaks blocks (and counts
// usage high, which the next trim corrects), never loses or tears an entry.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "FileHeader.h"
#include "HashTable.h"
#include "Index.h"
#include "UrlRecord.h"

namespace tavikon::urlcache {

class TStore {
 public:
  explicit TStore(TIndex& index);

  // The image of a new, empty index: one hash table, the given cache
  // folders and the cache limit in bytes.
  static TBytes NewImage(const std::vector<std::string>& folderNames, uint64_t cacheLimit);

  // Empty when the header does not check out: nothing can be read then.
  const std::optional<TFileHeader>& Header() const { return FHeader; }
  const THashChain& Chain() const { return FChain; }

  // The records the hash slots point at, in chain order and slot order,
  // empty slots left out. The offsets are not checked yet: ParseUrlRecord
  // does that.
  std::vector<uint32_t> SlotTargets() const;
  std::optional<TUrlRecord> Record(uint64_t offset) const;

  struct TFound {
    uint64_t Slot;  // file offset of the hash slot
    TUrlRecord Record;
    bool EarlierSlot = false;  // in the slot an earlier build gave it (WholeUrlHash)
  };
  // The URL record for url, looked up the way Internet Explorer does: by
  // hash bucket, in every table of the chain, comparing the stored URL.
  // A URL ending in "/" is looked for in the slot earlier builds of this
  // library gave it too.
  std::optional<TFound> Find(std::string_view url) const;

  // True when the header, the file size and the hash chain agree, so that
  // changes land where another reader will look for them. Nothing is
  // changed in a container that does not.
  bool Writable() const { return FWritable; }

  // Every URL record the slots point at that checks out, with its slot.
  // A record two slots point at (a writer died while moving it to its
  // slot, or damage) comes once.
  std::vector<TFound> Entries() const;

  // Frees the record and its slot and takes it off the header's counters.
  void Remove(const TFound& found);
  // Adds the record with a slot in its bucket, growing the file (and the
  // chain of hash tables) as needed. ERROR_DISK_FULL when the format's limit
  // is reached; the image may then hold an empty new hash table, nothing
  // else.
  TErrorCode Add(const TUrlRecord& record);
  // Puts the record in place of the one found, by pointing its slot at the
  // new record in one store, so there is never a moment with neither or
  // both. A record found in its earlier slot then moves to Internet
  // Explorer's. ERROR_DISK_FULL as for Add, with the old record kept.
  TErrorCode Replace(const TFound& found, const TUrlRecord& record);

  // Changes the found record's exempt time in place: one aligned store, so
  // a reader sees the old value or the new one, never a torn record.
  void SetExemptDelta(const TFound& found, uint32_t seconds);

  // Bytes of cached files, sticky entries (CacheUsage + ExemptUsage) or all.
  uint64_t Usage() const { return FHeader->CacheUsage + FHeader->ExemptUsage; }
  // Sets the header's usage to what the records say.
  void SetUsage(uint64_t cacheUsage, uint64_t exemptUsage);
  // Lets go of the blocks marked used that nothing reaches, as a writer of
  // this library that was killed midway leaves them: a record placed but
  // never signed, or unsigned but not yet let go (and a slot still naming
  // it); a hash table never linked; the old version of an entry a replace
  // had not yet unsigned (a signed record of a URL a slot names elsewhere).
  // Whatever else is marked used stays: Internet Explorer keeps records no
  // slot names (LEAK and others) and fill of its own. Returns the offsets of
  // the URL records no slot names that stay.
  std::vector<uint32_t> ReclaimUnreachedBlocks();
  // Adds a cache folder to the header's table (at most 32).
  std::optional<uint8_t> AddFolder(const std::string& name);

 private:
  bool BlockUsed(uint32_t block) const;
  void MarkBlocks(uint32_t first, uint32_t count, bool used);
  // The offset of a free run of blocks, growing the file as needed; the
  // blocks stay free until MarkUsed.
  std::optional<uint32_t> FindRoom(uint32_t blocks);
  void MarkUsed(uint32_t offset, uint32_t blocks);
  std::optional<uint32_t> FindFreeRun(uint32_t blocks);
  bool GrowCapacity();
  std::optional<uint64_t> FreeSlotFor(uint32_t hash);
  std::optional<TFound> FindIn(std::string_view url, uint32_t hash) const;
  std::optional<uint32_t> AddHashTable();
  // Writes the record, unsigned, into blocks it then allocates, and counts
  // it in the usage. Its offset, or empty when the index is full.
  std::optional<uint32_t> PlaceRecord(const TUrlRecord& record);
  void Sign(uint32_t offset);
  // Frees a record's blocks and takes it off the usage.
  void Release(const TUrlRecord& record);
  void RepairTornGrowth();
  void AdjustUsage(const TUrlRecord& record, bool add);

  TIndex& FIndex;
  std::optional<TFileHeader> FHeader;
  THashChain FChain;
  bool FWritable = false;
  uint32_t FFirstFree = 0;  // no block below this one is free
};

}  // namespace tavikon::urlcache
