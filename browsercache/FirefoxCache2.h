#pragma once
// One entry of Firefox's cache2: `entries/<SHA-1 of the key>` holds the body
// from its first byte, then the metadata (chunk hashes, a header, the key and
// name/value elements), then the metadata's offset in its last 4 bytes; newer
// files put a copy of the format version before it. While an entry is being
// written its file ends in 0xFF bytes instead.

#include <optional>
#include <string>

#include "browsercache/BrowserCacheEntry.h"
#include "browsercache/ReadOnlyFile.h"

namespace tavikon::browsercache {

// Reads the entry's metadata (never its body). Nothing when the entry is
// being written, damaged, or not an HTTP response. Entry.Files is left to
// the caller.
std::optional<TBrowserCacheEntry> ReadFirefoxEntry(const TReadOnlyFile& file);

// Whether a folder holds a cache2: it has an `entries` folder.
bool IsFirefoxCacheFolder(const std::string& folder);

// The URL in a cache key: tags, each ended by "," (",," inside one is a
// comma), then ":" and the URL. Nothing when there is none.
std::optional<std::string> FirefoxKeyUrl(const std::string& key);

}  // namespace tavikon::browsercache
