#pragma once
// The filter of one scan: which cache entries the list page shows.

#include <cstdint>
#include <optional>

#include "cache/IECache.h"
#include "cache/ScanFilter.h"

namespace tavikon {

// Reads the settings as they are while the scan runs.
class TScanFilter {
 public:
  explicit TScanFilter(const TFilterSettings& settings) : FSettings(settings) {}

  // Whether the entry is listed: its extension is one of the chosen types
  // (or every type is chosen), it is not smaller than the minimum size, or
  // its file name holds "get_video", each test only while it is switched
  // on. Throws
  // TError when the size filter is on and the minimum size is no number.
  bool Passes(const TEntryInfo& entry);

 private:
  // The minimum size in bytes: the minimum size text followed by "000".
  int64_t Threshold();

  const TFilterSettings& FSettings;
  // Read at the first entry that needs it, as that is where a bad number
  // shows; kept for the rest of the scan.
  std::optional<int64_t> FThreshold;
};

}  // namespace tavikon
