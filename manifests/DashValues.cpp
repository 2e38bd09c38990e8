/*
 * Turns three kinds of manifest text into values: ISO 8601 durations into seconds, "first-last"
 * byte ranges into an offset and a length, and URL templates with $...$ identifiers into URLs. The
 * functions share no state and can be called in any order. Each one returns nothing as soon as its
 * text breaks a rule or passes a limit, so a caller never gets a partial result.
 */
#include "manifests/DashValues.h"

#include <algorithm>

#include "manifests/ReadLimits.h"
#include "manifests/TextNumbers.h"

namespace tavikon::follow {
namespace {

struct TDurationUnit {
  bool InTime;  // after the 'T'
  char Letter;
  double Seconds;
};

// Years and months as MPDs use them: rounded lengths, for durations nobody streams anyway.
constexpr TDurationUnit DurationUnits[] = {{false, 'Y', 365.0 * 86400},
                                           {false, 'M', 30.0 * 86400},
                                           {false, 'W', 7.0 * 86400},
                                           {false, 'D', 86400},
                                           {true, 'H', 3600},
                                           {true, 'M', 60},
                                           {true, 'S', 1}};

}  // namespace

// Consumes the text one number-and-unit pair at a time and adds up the seconds: "PT1H30M5S" gives
// 3600 + 1800 + 5 = 5405. The 'T' changes what 'M' means, so "P1M" is 30 days but "PT1M" is 60
// seconds. The order of units is not checked, and a repeated unit simply adds again.
std::optional<double> ReadIsoDuration(std::string_view text) {
  if (text.empty() || text.front() != 'P') return std::nullopt;
  text.remove_prefix(1);
  bool inTime = false;
  bool any = false;
  double seconds = 0;
  while (!text.empty()) {
    if (text.front() == 'T') {
      if (inTime) return std::nullopt;
      inTime = true;
      text.remove_prefix(1);
      continue;
    }
    const size_t unitAt = text.find_first_not_of("0123456789.");
    // Refuses a unit with no number before it, which also covers a minus sign, and a number with
    // no unit after it.
    if (unitAt == 0 || unitAt == std::string_view::npos) return std::nullopt;
    const std::optional<double> number = ReadSeconds(text.substr(0, unitAt));
    if (!number) return std::nullopt;
    const char unit = text[unitAt];
    double scale = 0;
    for (const TDurationUnit& each : DurationUnits)
      if (each.InTime == inTime && each.Letter == unit) scale = each.Seconds;
    if (scale == 0) return std::nullopt;
    seconds += *number * scale;
    if (seconds >= MaxSeconds) return std::nullopt;
    any = true;
    text.remove_prefix(unitAt + 1);
  }
  // "P" and "PT" name no amount, so they are refused rather than read as zero.
  if (!any) return std::nullopt;
  return seconds;
}

std::optional<TByteRange> ReadDashRange(std::string_view text) {
  const size_t dash = text.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  const std::optional<uint64_t> first = ReadUnsigned(text.substr(0, dash));
  const std::optional<uint64_t> last = ReadUnsigned(text.substr(dash + 1));
  // Both ends are inclusive, so "500-999" becomes offset 500, length 500. Refusing UINT64_MAX as
  // the last byte keeps the + 1 from wrapping the length of a range from 0 to zero.
  if (!first || !last || *last < *first || *last == UINT64_MAX) return std::nullopt;
  return TByteRange{*first, *last - *first + 1};
}

namespace {

// "%0<width>d" or "" (no format); the width, or nothing when the format is another.
std::optional<int> ReadWidth(std::string_view format) {
  if (format.empty()) return 1;
  if (format.size() < 2 || format.front() != '%' || format.back() != 'd') return std::nullopt;
  format = format.substr(1, format.size() - 2);
  if (format.empty()) return 1;
  const std::optional<uint64_t> width = ReadUnsigned(format);
  // The limit is checked before the value is narrowed to int.
  if (!width || *width > MaxTemplateWidth) return std::nullopt;
  return std::max<int>(1, static_cast<int>(*width));
}

std::optional<uint64_t> NumberNamed(std::string_view name, const TTemplateValues& values) {
  if (name == "Number") return values.Number;
  if (name == "Time") return values.Time;
  if (name == "Bandwidth") return values.Bandwidth;
  return std::nullopt;
}

}  // namespace

// With Number 42, "seg-$Number%05d$.m4s" becomes "seg-00042.m4s".
std::optional<std::string> ExpandDashTemplate(std::string_view pattern, const TTemplateValues& values) {
  std::string url;
  while (!pattern.empty()) {
    const size_t open = pattern.find('$');
    url.append(pattern.substr(0, open));
    if (open == std::string_view::npos) break;
    const size_t close = pattern.find('$', open + 1);
    if (close == std::string_view::npos) return std::nullopt;
    const std::string_view identifier = pattern.substr(open + 1, close - open - 1);
    pattern.remove_prefix(close + 1);
    const size_t percent = identifier.find('%');
    const std::string_view name = identifier.substr(0, percent);
    const std::string_view format = percent == std::string_view::npos ? std::string_view() : identifier.substr(percent);
    // "$$" is the escape for a literal dollar sign.
    if (identifier.empty()) {
      url += '$';
    } else if (name == "RepresentationID" && format.empty()) {
      url.append(values.RepresentationId);
    } else {
      const std::optional<uint64_t> number = NumberNamed(name, values);
      const std::optional<int> width = ReadWidth(format);
      // RepresentationID with a format also ends here, since NumberNamed doesn't know that name.
      if (!number || !width) return std::nullopt;
      const std::string digits = std::to_string(*number);
      if (static_cast<int>(digits.size()) < *width) url.append(*width - digits.size(), '0');
      url += digits;
    }
    if (url.size() > MaxUrlLength) return std::nullopt;
  }
  // Needed after the loop too, because text after the last identifier leaves by the break and
  // skips the check inside.
  if (url.size() > MaxUrlLength) return std::nullopt;
  return url;
}

}  // namespace tavikon::follow
