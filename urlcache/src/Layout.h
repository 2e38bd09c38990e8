#pragma once
// The geometry of an Internet Explorer 5 URL-cache index (index.dat,
// "Client UrlCache MMF Ver 5.2"). Everything after the first 16 KiB is cut
// into 128-byte blocks, handed out by the allocation bitmap that fills the
// rest of those first 16 KiB; records (hash tables, URL records, ...) occupy
// whole runs of blocks.

#include <cstdint>
#include <string_view>

namespace tavikon::urlcache {

constexpr std::string_view Signature{"Client UrlCache MMF Ver 5.2\0", 28};

constexpr uint32_t BlockSize = 128;
constexpr uint32_t EntryStart = 0x4000;    // offset of block 0
constexpr uint32_t BitmapOffset = 0x250;   // the allocation bitmap, one bit a block
constexpr uint32_t BitmapBytes = EntryStart - BitmapOffset;
constexpr uint32_t MaxBlocks = BitmapBytes * 8;  // the bitmap cannot address more
constexpr uint32_t MinBlocks = 0x80;             // the size of a new index
constexpr uint64_t MaxIndexSize = EntryStart + uint64_t(MaxBlocks) * BlockSize;

inline constexpr uint64_t IndexSizeFor(uint32_t blocks) {
  return EntryStart + uint64_t(blocks) * BlockSize;
}

// File header fields.
constexpr uint32_t HeaderFileSize = 28;
constexpr uint32_t HeaderHashTableOffset = 32;
constexpr uint32_t HeaderCapacityBlocks = 36;
constexpr uint32_t HeaderBlocksInUse = 40;
constexpr uint32_t HeaderCacheLimit = 48;   // 64-bit
constexpr uint32_t HeaderCacheUsage = 56;   // 64-bit
constexpr uint32_t HeaderExemptUsage = 64;  // 64-bit
constexpr uint32_t HeaderFolderCount = 72;
constexpr uint32_t HeaderFolders = 76;      // 12 bytes each: file count, 8-byte name
constexpr uint32_t FolderEntrySize = 12;
constexpr uint32_t FolderNameLength = 8;
constexpr uint32_t MaxFolders = 32;
constexpr uint8_t NoFolder = 0xFE;  // an entry without a file in a cache folder

// Every record starts with a signature and its size in blocks.
constexpr uint32_t RecordSignature = 0;
constexpr uint32_t RecordBlocks = 4;

// Hash table records: a header, then 64 buckets of 7 slots (key, offset).
constexpr std::string_view HashSignature{"HASH"};
constexpr uint32_t HashTableBlocks = 32;
constexpr uint32_t HashNext = 8;
constexpr uint32_t HashSequence = 12;
constexpr uint32_t HashSlots = 16;
constexpr uint32_t SlotSize = 8;
constexpr uint32_t SlotCount = 448;
constexpr uint32_t BucketCount = 64;
constexpr uint32_t BucketSlots = SlotCount / BucketCount;
constexpr uint32_t HashTableUsedBytes = HashSlots + SlotCount * SlotSize;
// Slot keys: the URL hash with its low 6 bits replaced by flags, or one of
// these two markers.
constexpr uint32_t SlotDeleted = 1;
constexpr uint32_t SlotFree = 3;
constexpr uint32_t SlotFlagBits = 6;
constexpr uint32_t SlotFlagMask = (1u << SlotFlagBits) - 1;

// URL records ("URL "): a fixed part, then the texts at the offsets it names.
constexpr std::string_view UrlSignature{"URL "};
constexpr uint32_t UrlLastModified = 8;   // FILETIME
constexpr uint32_t UrlLastAccess = 16;    // FILETIME
constexpr uint32_t UrlExpire = 24;        // DOS date, DOS time
constexpr uint32_t UrlSize = 32;          // 64-bit
constexpr uint32_t UrlExemptDelta = 44;
constexpr uint32_t UrlUnknown60 = 48;     // 0x60 in records Internet Explorer writes
constexpr uint32_t UrlTextOffset = 52;
constexpr uint32_t UrlFolder = 56;
constexpr uint32_t UrlUnknown1010 = 58;   // 0x1010 likewise
constexpr uint32_t UrlFileNameOffset = 60;
constexpr uint32_t UrlEntryType = 64;
constexpr uint32_t UrlHeaderOffset = 68;
constexpr uint32_t UrlHeaderSize = 72;
constexpr uint32_t UrlExtensionOffset = 76;
constexpr uint32_t UrlLastSync = 80;      // DOS date, DOS time
constexpr uint32_t UrlHitRate = 84;
constexpr uint32_t UrlUseCount = 88;
constexpr uint32_t UrlFileWrite = 92;     // DOS date, DOS time of the cached file
constexpr uint32_t UrlFixedSize = 0x68;

}  // namespace tavikon::urlcache
