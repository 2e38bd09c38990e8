#include "capture/HttpDate.h"

#include <array>
#include <charconv>
#include <string>
#include <algorithm>

namespace tavikon {
namespace {

constexpr int64_t kSecondsFrom1601To1970 = 11644473600;

// A cursor over the date's text that reads the pieces in order.
class TReader {
 public:
  explicit TReader(std::string_view text) : FText(text) {}
  void SkipSpaces() {
    while (FPos < FText.size() && FText[FPos] == ' ') ++FPos;
  }
  bool Literal(char c) {
    if (FPos < FText.size() && FText[FPos] == c) {
      ++FPos;
      return true;
    }
    return false;
  }
  bool Number(int digitsMin, int digitsMax, int& value) {
    size_t start = FPos;
    while (FPos < FText.size() && FPos - start < static_cast<size_t>(digitsMax) && FText[FPos] >= '0' &&
           FText[FPos] <= '9')
      ++FPos;
    if (FPos - start < static_cast<size_t>(digitsMin)) return false;
    std::from_chars(FText.data() + start, FText.data() + FPos, value);
    return true;
  }
  std::string_view Word() {
    size_t start = FPos;
    while (FPos < FText.size() && ((FText[FPos] >= 'A' && FText[FPos] <= 'Z') ||
                                   (FText[FPos] >= 'a' && FText[FPos] <= 'z')))
      ++FPos;
    return FText.substr(start, FPos - start);
  }
  bool AtEnd() {
    SkipSpaces();
    return FPos == FText.size();
  }

 private:
  std::string_view FText;
  size_t FPos = 0;
};

bool Month(std::string_view name, int& month) {
  static constexpr std::array<std::string_view, 12> names = {"jan", "feb", "mar", "apr", "may", "jun",
                                                             "jul", "aug", "sep", "oct", "nov", "dec"};
  std::string lower = AsciiLower(name);
  for (size_t i = 0; i < names.size(); ++i)
    if (lower == names[i]) {
      month = static_cast<int>(i);
      return true;
    }
  return false;
}

bool Clock(TReader& reader, int& hour, int& minute, int& second) {
  return reader.Number(2, 2, hour) && reader.Literal(':') && reader.Number(2, 2, minute) && reader.Literal(':') &&
         reader.Number(2, 2, second);
}

std::optional<time_t> Compose(int year, int month, int day, int hour, int minute, int second) {
  if (day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60 || year < 1601 || year > 9999)
    return std::nullopt;
  std::tm parts{};
  parts.tm_year = year - 1900;
  parts.tm_mon = month;
  parts.tm_mday = day;
  parts.tm_hour = hour;
  parts.tm_min = minute;
  parts.tm_sec = second;
  return timegm(&parts);
}

// "06 Nov 1994 08:49:37 GMT" or "06-Nov-94 08:49:37 GMT", after the weekday.
std::optional<time_t> DayMonthYear(TReader& reader) {
  int day = 0, month = 0, year = 0, hour = 0, minute = 0, second = 0;
  reader.SkipSpaces();
  if (!reader.Number(1, 2, day)) return std::nullopt;
  bool dashes = reader.Literal('-');
  if (!dashes) reader.SkipSpaces();
  if (!Month(reader.Word(), month)) return std::nullopt;
  if (dashes) {
    if (!reader.Literal('-')) return std::nullopt;
  } else {
    reader.SkipSpaces();
  }
  if (!reader.Number(2, 4, year)) return std::nullopt;
  if (year < 100) year += year < 70 ? 2000 : 1900;
  reader.SkipSpaces();
  if (!Clock(reader, hour, minute, second)) return std::nullopt;
  reader.SkipSpaces();
  std::string zone = AsciiLower(reader.Word());
  if (zone != "gmt" && zone != "utc") return std::nullopt;
  if (!reader.AtEnd()) return std::nullopt;
  return Compose(year, month, day, hour, minute, second);
}

// "Nov  6 08:49:37 1994", after the weekday.
std::optional<time_t> Asctime(TReader& reader) {
  int day = 0, month = 0, year = 0, hour = 0, minute = 0, second = 0;
  reader.SkipSpaces();
  if (!Month(reader.Word(), month)) return std::nullopt;
  reader.SkipSpaces();
  if (!reader.Number(1, 2, day)) return std::nullopt;
  reader.SkipSpaces();
  if (!Clock(reader, hour, minute, second)) return std::nullopt;
  reader.SkipSpaces();
  if (!reader.Number(4, 4, year) || !reader.AtEnd()) return std::nullopt;
  return Compose(year, month, day, hour, minute, second);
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
  if (text.size() > 64) return std::nullopt;
  TReader reader(text);
  reader.SkipSpaces();
  if (reader.Word().empty()) return std::nullopt;  // the weekday, not checked
  if (reader.Literal(',')) return DayMonthYear(reader);
  return Asctime(reader);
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
