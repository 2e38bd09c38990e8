#pragma once
// The status line and headers a browser kept with a cached response: lines
// separated by NUL bytes (Chromium) or line breaks (Firefox).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "browsercache/BrowserCacheEntry.h"

namespace tavikon::browsercache {

struct THttpResponseHead {
  int Status = 0;
  std::string ContentType;  // lower case, without parameters
  int64_t LastModified = 0;  // Unix seconds, 0 when none or unreadable
  // Where the stored body starts in the resource: 0 unless a 206 says otherwise.
  uint64_t RangeStart = 0;
  // The size of the whole body when the headers tell it (Content-Range's
  // total, else Content-Length).
  std::optional<uint64_t> FullLength;
};

// Nothing when the first line is not an HTTP status line.
std::optional<THttpResponseHead> ParseHttpResponseHead(std::string_view raw);

// Takes the status, type and last-modified time from `head`, and whether
// `bodySize` bytes from the start are the whole body. False when the stored
// body does not start at the resource's first byte, so it cannot be played.
bool DescribeBody(const THttpResponseHead& head, uint64_t bodySize, TBrowserCacheEntry& entry);

// An HTTP date (the IMF form, RFC 850's or asctime's) as Unix seconds.
std::optional<int64_t> ParseHttpDate(std::string_view text);

}  // namespace tavikon::browsercache
