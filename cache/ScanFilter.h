#pragma once
// The settings of the scan's filter, with the values the program starts
// with. Only the file-type menu changes them while the program runs.

#include <cstdint>
#include <optional>
#include <string>

#include "cache/IECache.h"

namespace tavikon {

struct TFilterSettings {
  bool TypeFilterOn = true;         // CheckBox1
  std::string Extension = "flv";    // extEdit, without the dot
  bool AllTypes = false;            // the check mark of the "all files" type item (DS5)
  bool SizeFilterOn = false;        // CheckBox2
  std::string MinimumSizeKb = "50"; // SizeEdit, in thousands of bytes
  bool YouTubeFilterOn = true;      // CheckBox3
};

// The filter of one scan: which cache entries the list page shows. Reads the
// settings as they are when the scan starts.
class TScanFilter {
 public:
  explicit TScanFilter(const TFilterSettings& settings) : FSettings(settings) {}

  // Whether the entry is listed: its extension is the chosen type (or every
  // type is chosen), it is not smaller than the minimum size, or its file
  // name holds "get_video", each test only while it is switched on. Throws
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
