#include "browsercache/HttpResponseHead.h"

#include <libsoup/soup.h>

#include <climits>
#include <memory>

namespace tavikon::browsercache {

namespace {

using THeaders = std::unique_ptr<SoupMessageHeaders, decltype(&soup_message_headers_unref)>;

// The head as libsoup reads it: lines that each end in '\n' (Chromium
// separates them with NUL bytes, and the last may have no end). Lines with
// no colon and folded lines are left out: no header is made of them, and
// libsoup's reading of each costs time in proportion to what follows it,
// which a hostile head of millions of them would make hours. libsoup reads
// HTTP/1.x status lines only, where a cache keeps an HTTP/2 or HTTP/3
// answer's as "HTTP/2 200"; the version plays no part here, so such a
// line is read as 1.1's.
std::string HeaderLines(std::string_view raw) {
  std::string text;
  text.reserve(raw.size() + 1);
  bool first = true;
  while (!raw.empty() || first) {
    const size_t end = raw.find_first_of(std::string_view("\0\n", 2));
    std::string_view line = raw.substr(0, end);
    raw.remove_prefix(end == std::string_view::npos ? raw.size() : end + 1);
    if (first) {
      const size_t blank = line.find(' ');
      if (line.starts_with("HTTP/") && blank != std::string_view::npos) {
        text += "HTTP/1.1";
        line.remove_prefix(blank);
      }
      first = false;
    } else if (line.empty() || line.front() == ' ' || line.front() == '\t' ||
               line.find(':') == std::string_view::npos) {
      continue;
    }
    text += line;
    text += '\n';
  }
  return text;
}

std::optional<uint64_t> ContentLength(SoupMessageHeaders* headers) {
  if (soup_message_headers_get_encoding(headers) != SOUP_ENCODING_CONTENT_LENGTH) return std::nullopt;
  // A length past goffset's range comes back negative.
  const goffset length = soup_message_headers_get_content_length(headers);
  if (length < 0) return std::nullopt;
  return static_cast<uint64_t>(length);
}

}  // namespace

std::optional<int64_t> ParseHttpDate(std::string_view text) {
  GDateTime* date = soup_date_time_new_from_http_string(std::string(text).c_str());
  if (date == nullptr) return std::nullopt;
  const int64_t seconds = g_date_time_to_unix(date);
  g_date_time_unref(date);
  return seconds;
}

std::optional<THttpResponseHead> ParseHttpResponseHead(std::string_view raw) {
  if (raw.size() >= INT_MAX) return std::nullopt;
  const std::string lines = HeaderLines(raw);
  THeaders headers(soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE), soup_message_headers_unref);
  guint status = 0;
  if (!soup_headers_parse_response(lines.data(), static_cast<int>(lines.size()), headers.get(), nullptr, &status,
                                   nullptr))
    return std::nullopt;
  THttpResponseHead head;
  head.Status = static_cast<int>(status);
  if (const char* type = soup_message_headers_get_content_type(headers.get(), nullptr)) {
    char* lower = g_ascii_strdown(type, -1);
    head.ContentType = lower;
    g_free(lower);
  }
  if (const char* modified = soup_message_headers_get_one(headers.get(), "Last-Modified"))
    head.LastModified = ParseHttpDate(modified).value_or(0);
  goffset start = 0, end = 0, total = 0;
  if (head.Status == 206) {
    if (soup_message_headers_get_content_range(headers.get(), &start, &end, &total)) {
      head.RangeStart = static_cast<uint64_t>(start);
      // "bytes 0-9/*": the whole size is not told.
      if (total >= 0) head.FullLength = static_cast<uint64_t>(total);
    }
  } else {
    head.FullLength = ContentLength(headers.get());
  }
  return head;
}

bool DescribeBody(const THttpResponseHead& head, uint64_t bodySize, TBrowserCacheEntry& entry) {
  if (head.RangeStart != 0) return false;
  entry.Status = head.Status;
  entry.ContentType = head.ContentType;
  entry.LastModified = head.LastModified;
  entry.BodySize = bodySize;
  entry.Whole = !head.FullLength || *head.FullLength == bodySize;
  return true;
}

}  // namespace tavikon::browsercache
