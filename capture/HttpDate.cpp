#include "capture/HttpDate.h"

#include <algorithm>
#include <charconv>
#include <string>

#include "browsercache/HttpResponseHead.h"

namespace tavikon {
namespace {

constexpr int64_t kSecondsFrom1601To1970 = 11644473600;

// The last word of a date, which tells whether it ends as an HTTP date
// does: in GMT (or UTC), or in asctime's year, which names no zone.
bool EndsAsHttpDate(std::string_view text) {
  const size_t end = text.find_last_not_of(' ');
  if (end == std::string_view::npos) return false;
  text = text.substr(0, end + 1);
  const size_t blank = text.find_last_of(' ');
  const std::string last = AsciiLower(blank == std::string_view::npos ? text : text.substr(blank + 1));
  const bool asctime = text.find(',') == std::string_view::npos;
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  return asctime ? last.size() == 4 && std::all_of(last.begin(), last.end(), digit) : last == "gmt" || last == "utc";
}

// The value of "name=value" among the comma-separated directives, when it
// is there.
std::optional<std::string> DirectiveValue(const std::string& lowerList, std::string_view name) {
  size_t start = 0;
  while (start <= lowerList.size()) {
    size_t end = lowerList.find(',', start);
    if (end == std::string::npos) end = lowerList.size();
    std::string item = lowerList.substr(start, end - start);
    size_t first = item.find_first_not_of(" \t");
    size_t last = item.find_last_not_of(" \t");
    item = first == std::string::npos ? "" : item.substr(first, last - first + 1);
    size_t equals = item.find('=');
    std::string itemName = item.substr(0, equals);
    while (!itemName.empty() && (itemName.back() == ' ' || itemName.back() == '\t')) itemName.pop_back();
    if (itemName == name) return equals == std::string::npos ? std::string() : item.substr(equals + 1);
    start = end + 1;
  }
  return std::nullopt;
}

}  // namespace

std::optional<time_t> ParseHttpDate(std::string_view text) {
  // libsoup also reads a date without its zone, in another zone, or with
  // words after it; an Expires in such a form is no HTTP date and means
  // already expired, so those are turned away first. A time before 1601
  // has no FILETIME.
  if (text.size() > 64 || !EndsAsHttpDate(text)) return std::nullopt;
  const std::optional<int64_t> seconds = browsercache::ParseHttpDate(text);
  if (!seconds || *seconds < -kSecondsFrom1601To1970) return std::nullopt;
  return static_cast<time_t>(*seconds);
}

uint64_t FileTimeFromUnix(time_t seconds) {
  int64_t since1601 = static_cast<int64_t>(seconds) + kSecondsFrom1601To1970;
  return since1601 < 0 ? 0 : static_cast<uint64_t>(since1601) * 10000000u;
}

bool HasCacheDirective(const THttpResponse& response, std::string_view directive) {
  for (const auto& [name, value] : response.Headers)
    if (AsciiLower(name) == "cache-control" && DirectiveValue(AsciiLower(value), AsciiLower(directive)))
      return true;
  return false;
}

uint64_t ExpireFileTime(const THttpResponse& response, time_t now) {
  if (std::optional<std::string> control = response.Header("Cache-Control")) {
    if (std::optional<std::string> maxAge = DirectiveValue(AsciiLower(*control), "max-age")) {
      int64_t seconds = 0;
      auto [end, error] = std::from_chars(maxAge->data(), maxAge->data() + maxAge->size(), seconds);
      if (error == std::errc() && end == maxAge->data() + maxAge->size() && seconds >= 0)
        return FileTimeFromUnix(now + static_cast<time_t>(std::min<int64_t>(seconds, 100LL * 365 * 86400)));
    }
  }
  std::optional<std::string> expires = response.Header("Expires");
  if (!expires) return 0;
  return FileTimeFromUnix(ParseHttpDate(*expires).value_or(now));
}

uint64_t LastModifiedFileTime(const THttpResponse& response) {
  std::optional<std::string> modified = response.Header("Last-Modified");
  if (!modified) return 0;
  std::optional<time_t> seconds = ParseHttpDate(*modified);
  return seconds ? FileTimeFromUnix(*seconds) : 0;
}

}  // namespace tavikon
