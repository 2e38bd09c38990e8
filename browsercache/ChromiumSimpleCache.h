#pragma once
// One entry of Chromium's Simple Cache: `<hash>_0` holds the key, the body
// (stream 1) and the pickled response (stream 0), each stream closed by an
// end record; `<hash>_s` holds a media body that arrived in ranges.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "browsercache/BrowserCacheEntry.h"
#include "browsercache/ReadOnlyFile.h"

namespace tavikon::browsercache {

// A stretch of the body and where its bytes lie in the entry's files.
struct TBodyPiece {
  uint64_t FileOffset = 0;
  uint64_t Length = 0;
  std::optional<uint32_t> Crc;  // the zlib crc32 Chromium kept for exactly these bytes
};

struct TChromiumEntry {
  TBrowserCacheEntry Entry;
  bool Sparse = false;               // the pieces lie in `_s`, else in `_0`
  std::vector<TBodyPiece> Pieces;    // the body's first Entry.BodySize bytes, in order
};

// Reads the entry's headers and ends (never its body). Nothing when the
// entry is being written, damaged, or not an HTTP response. `sparse` is the
// entry's `_s` file when it has one. Entry.Files and LastUsed are left to
// the caller.
std::optional<TChromiumEntry> ReadChromiumEntry(const TReadOnlyFile& streams, const TReadOnlyFile* sparse);

// Whether a folder holds a Simple Cache: its `index` file starts as an entry
// file does.
bool IsChromiumCacheFolder(const std::string& folder);

// The URL in a cache key: "1/0/_dk_<top site> <frame site> <URL>" or
// "1/0/<URL>". Nothing when there is none.
std::optional<std::string> ChromiumKeyUrl(const std::string& key);

}  // namespace tavikon::browsercache
