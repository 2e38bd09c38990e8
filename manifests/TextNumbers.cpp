#include "manifests/TextNumbers.h"

#include <glib.h>

#include "manifests/ReadLimits.h"

namespace tavikon::follow {

std::optional<uint64_t> ReadUnsigned(std::string_view text) {
  if (text.empty() || text.size() > 20) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    if (__builtin_mul_overflow(value, 10u, &value) || __builtin_add_overflow(value, uint64_t(c - '0'), &value))
      return std::nullopt;
  }
  return value;
}

std::optional<double> ReadSeconds(std::string_view text) {
  const size_t dot = text.find('.');
  const std::string_view whole = text.substr(0, dot);
  const std::string_view fraction = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
  if (whole.empty() && fraction.empty()) return std::nullopt;
  double value = 0;
  if (!whole.empty()) {
    const std::optional<uint64_t> units = ReadUnsigned(whole);
    if (!units) return std::nullopt;
    value = static_cast<double>(*units);
  }
  double scale = 0.1;
  for (char c : fraction) {
    if (c < '0' || c > '9') return std::nullopt;
    value += (c - '0') * scale;
    scale /= 10;
  }
  if (value >= MaxSeconds) return std::nullopt;
  return value;
}

std::string ShownText(std::string_view text, size_t limit) {
  std::string shown;
  size_t characters = 0;
  while (!text.empty() && characters++ < limit) {
    const gunichar c = g_utf8_get_char_validated(text.data(), static_cast<gssize>(text.size()));
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
      shown += '?';
      text.remove_prefix(1);
      continue;
    }
    const size_t length = static_cast<size_t>(g_utf8_skip[static_cast<uint8_t>(text.front())]);
    if (g_unichar_isprint(c))
      shown.append(text.substr(0, length));
    else
      shown += '?';
    text.remove_prefix(length);
  }
  if (!text.empty()) shown += "...";
  return shown;
}

}  // namespace tavikon::follow
