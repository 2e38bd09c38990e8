#include "browsercache/HttpResponseHead.h"

#include <charconv>
#include <ctime>

namespace tavikon::browsercache {

namespace {

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

std::optional<uint64_t> ParseNumber(std::string_view text) {
  uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// "HTTP/1.1 206 Partial Content": the three digits after the first blank.
std::optional<int> ParseStatusLine(std::string_view line) {
  if (line.substr(0, 5) != "HTTP/") return std::nullopt;
  const size_t blank = line.find(' ');
  if (blank == std::string_view::npos || line.size() < blank + 4) return std::nullopt;
  const std::string_view digits = line.substr(blank + 1, 3);
  if (line.size() > blank + 4 && line[blank + 4] != ' ') return std::nullopt;
  const auto status = ParseNumber(digits);
  if (!status || *status < 100) return std::nullopt;
  return static_cast<int>(*status);
}

// "bytes 0-1023/4096": the first byte and the total, when known.
void ParseContentRange(std::string_view value, THttpResponseHead& head) {
  if (!SameLetters(value.substr(0, 6), "bytes ")) return;
  value = Trim(value.substr(6));
  const size_t dash = value.find('-');
  const size_t slash = value.find('/');
  if (dash == std::string_view::npos || slash == std::string_view::npos || dash > slash) return;
  if (const auto start = ParseNumber(value.substr(0, dash))) head.RangeStart = *start;
  if (const auto total = ParseNumber(value.substr(slash + 1))) head.FullLength = *total;
}

std::string MediaType(std::string_view value) {
  value = Trim(value.substr(0, value.find(';')));
  std::string type;
  for (char c : value) type += Lower(c);
  return type;
}

int MonthNumber(std::string_view name) {
  static constexpr std::string_view months[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                                "jul", "aug", "sep", "oct", "nov", "dec"};
  for (int i = 0; i < 12; ++i)
    if (SameLetters(name, months[i])) return i;
  return -1;
}

}  // namespace

std::optional<int64_t> ParseHttpDate(std::string_view text) {
  // Split into words at blanks, commas, dashes and colons; the three forms
  // then differ only in the order of day, month, year and time.
  std::string_view words[8];
  size_t count = 0;
  size_t start = std::string_view::npos;
  for (size_t i = 0; i <= text.size(); ++i) {
    const bool separator = i == text.size() || text[i] == ' ' || text[i] == ',' || text[i] == '-' || text[i] == ':';
    if (!separator && start == std::string_view::npos) start = i;
    if (separator && start != std::string_view::npos) {
      if (count == 8) return std::nullopt;
      words[count++] = text.substr(start, i - start);
      start = std::string_view::npos;
    }
  }
  if (count < 7) return std::nullopt;
  std::string_view day, month, year, hour, minute, second;
  if (MonthNumber(words[1]) >= 0) {  // asctime: Sun Nov  6 08:49:37 1994
    month = words[1], day = words[2], hour = words[3], minute = words[4], second = words[5], year = words[6];
  } else {  // Sun, 06 Nov 1994 08:49:37 GMT and Sunday, 06-Nov-94 08:49:37 GMT
    day = words[1], month = words[2], year = words[3], hour = words[4], minute = words[5], second = words[6];
  }
  const auto d = ParseNumber(day), y = ParseNumber(year), h = ParseNumber(hour), m = ParseNumber(minute),
             s = ParseNumber(second);
  const int mon = MonthNumber(month);
  if (!d || !y || !h || !m || !s || mon < 0 || *d < 1 || *d > 31 || *h > 23 || *m > 59 || *s > 60 || *y > 9999)
    return std::nullopt;
  std::tm parts{};
  parts.tm_year = static_cast<int>(*y < 70 ? *y + 2000 : *y < 100 ? *y + 1900 : *y) - 1900;
  parts.tm_mon = mon;
  parts.tm_mday = static_cast<int>(*d);
  parts.tm_hour = static_cast<int>(*h);
  parts.tm_min = static_cast<int>(*m);
  parts.tm_sec = static_cast<int>(*s);
  return static_cast<int64_t>(timegm(&parts));
}

std::optional<THttpResponseHead> ParseHttpResponseHead(std::string_view raw) {
  THttpResponseHead head;
  std::optional<uint64_t> contentLength;
  bool first = true;
  while (!raw.empty()) {
    const size_t end = raw.find_first_of(std::string_view("\0\n", 2));
    const std::string_view line = Trim(raw.substr(0, end));
    raw.remove_prefix(end == std::string_view::npos ? raw.size() : end + 1);
    if (first) {
      const auto status = ParseStatusLine(line);
      if (!status) return std::nullopt;
      head.Status = *status;
      first = false;
      continue;
    }
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view name = Trim(line.substr(0, colon));
    const std::string_view value = Trim(line.substr(colon + 1));
    if (SameLetters(name, "content-type")) {
      head.ContentType = MediaType(value);
    } else if (SameLetters(name, "last-modified")) {
      head.LastModified = ParseHttpDate(value).value_or(0);
    } else if (SameLetters(name, "content-length")) {
      contentLength = ParseNumber(value);
    } else if (SameLetters(name, "content-range") && head.Status == 206) {
      ParseContentRange(value, head);
    }
  }
  if (first) return std::nullopt;
  if (!head.FullLength && head.Status != 206) head.FullLength = contentLength;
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
