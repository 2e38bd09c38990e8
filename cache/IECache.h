#pragma once
// TIECache walks the browser's URL cache one entry at a time through the
// URL-cache library (libwininet.so, loaded at run time) and deletes single
// entries from it. It holds one entry, the current entry, which its owner
// reads after each step. It knows nothing of file types, sizes or pages: the
// scan does all the selecting.
//
// Results are Windows error codes and never exceptions: 0 for success, 2 when
// the library is unavailable, 259 when an enumeration has no entry left,
// otherwise the code the failing library call left.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>

#include "cache/WinInetLibrary.h"

namespace tavikon {

// The kinds of cache entry, in ordinal order; the ordinal is the bit of the
// kind in TFilterOptions.
enum TFilterOption : uint8_t {
  NORMAL_ENTRY,
  STABLE_ENTRY,
  STICKY_ENTRY,
  COOKIE_ENTRY,
  URLHISTORY_ENTRY,
  TRACK_OFFLINE_ENTRY,
  TRACK_ONLINE_ENTRY,
  SPARSE_ENTRY,
  OCX_ENTRY,
};

// A set of entry kinds as a 16-bit set: bit n stands for the kind of ordinal n.
class TFilterOptions {
 public:
  constexpr TFilterOptions() = default;
  constexpr TFilterOptions(std::initializer_list<TFilterOption> kinds) {
    for (TFilterOption kind : kinds) FBits |= Bit(kind);
  }
  constexpr bool Contains(TFilterOption kind) const { return (FBits & Bit(kind)) != 0; }
  constexpr bool Empty() const { return FBits == 0; }
  constexpr uint16_t Bits() const { return FBits; }
  constexpr bool operator==(const TFilterOptions&) const = default;

 private:
  static constexpr uint16_t Bit(TFilterOption kind) { return static_cast<uint16_t>(1u << kind); }
  uint16_t FBits = 0;
};

// The set every new enumerator starts with (bit value 125).
inline constexpr TFilterOptions DefaultFilterOptions = {
    NORMAL_ENTRY,     STICKY_ENTRY,        COOKIE_ENTRY,
    URLHISTORY_ENTRY, TRACK_OFFLINE_ENTRY, TRACK_ONLINE_ENTRY};

// Which source names an enumeration asks for.
enum TSearchPattern : uint8_t { spAll, spCookies, spHistory, spUrl };

// The current entry. Texts are GB18030; date-times are local, in days since
// 30 December 1899 with the time of day as the fraction, 0 when missing.
struct TEntryInfo {
  std::string SourceUrlName;
  std::string LocalFileName;
  uint32_t CacheEntryType = 0;
  uint32_t UseCount = 0;
  uint32_t HitRate = 0;
  uint64_t Size = 0;
  double LastModifiedTime = 0;
  double ExpireTime = 0;
  double LastAccessTime = 0;
  double LastSyncTime = 0;
  std::string HeaderInfo;
  std::string FileExtension;
  uint32_t ExemptDelta = 0;
  bool operator==(const TEntryInfo&) const = default;
};

class TIECache;
using TOnEntryEvent = std::function<void(TIECache& sender, bool& cancel)>;
using TOnGroupEvent = std::function<void(TIECache& sender, int64_t groupId, bool& cancel)>;

class TIECache {
 public:
  // Starts with an empty entry, the default kinds and spAll.
  TIECache();
  // Ends the running enumeration, if any, in the library.
  ~TIECache();
  TIECache(const TIECache&) = delete;
  TIECache& operator=(const TIECache&) = delete;

  TFilterOptions FilterOptions() const { return FFilterOptions; }
  // Stores the set and recomputes the mask.
  void SetFilterOptions(TFilterOptions options);
  // The entry-type mask handed to the library.
  uint32_t FilterMask() const { return FFilterMask; }

  TSearchPattern SearchPattern() const { return FSearchPattern; }
  // Takes effect at the next FindFirst.
  void SetSearchPattern(TSearchPattern pattern) { FSearchPattern = pattern; }

  // Whether the library and the functions the enumerator needs are there.
  bool LibraryFound() const { return ProbeWinInet(); }

  // Kept for owners that want them; no operation raises either.
  const TOnEntryEvent& OnEntry() const { return FOnEntry; }
  void SetOnEntry(TOnEntryEvent handler) { FOnEntry = std::move(handler); }
  const TOnGroupEvent& OnGroup() const { return FOnGroup; }
  void SetOnGroup(TOnGroupEvent handler) { FOnGroup = std::move(handler); }

  const TEntryInfo& EntryInfo() const { return FEntryInfo; }

  // Starts a new enumeration (ending any earlier one) with the current
  // pattern and mask; on 0 the current entry is the first matching entry.
  uint32_t FindFirst(int64_t groupId);
  // On 0 the current entry is the next one; 259 once the enumeration is
  // exhausted, which also ends it in the library.
  uint32_t FindNext();
  // Deletes the entry of url from the cache; on success the current entry is
  // emptied, whichever entry was removed. 0 with nothing done when the
  // library is unavailable.
  uint32_t DeleteEntry(const std::string& url);
  // Empties the current entry (nothing when the library is unavailable).
  void ClearEntry();

 private:
  // Recomputes FFilterMask from FFilterOptions.
  void UpdateFilter();
  // Overwrites every field of the current entry from a filled record.
  void LoadEntry(const INTERNET_CACHE_ENTRY_INFOA& record);
  // Hands the enumeration handle back to the library.
  void CloseEnumeration();

  TSearchPattern FSearchPattern = spAll;
  TOnEntryEvent FOnEntry;
  TOnGroupEvent FOnGroup;
  HANDLE FEnumHandle = nullptr;
  TFilterOptions FFilterOptions;
  uint32_t FFilterMask = 0;
  TEntryInfo FEntryInfo;
};

}  // namespace tavikon
