/*
 * Cuts playlist text into lines and attribute lists without copying a character: every name and
 * value is a view into the caller's text, which has to outlive the result. ReadHlsLines takes the
 * whole playlist; ReadHlsAttributes then takes apart the Value of one tag line, and AttributeOf
 * looks up a name in that list. Both readers return nothing on malformed input, not the part read
 * so far.
 */
#include "manifests/HlsTags.h"

#include <algorithm>

#include "manifests/ReadLimits.h"

namespace tavikon::follow {
namespace {

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  return text;
}

}  // namespace

std::optional<std::vector<THlsLine>> ReadHlsLines(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  // Counted ahead, so that a long playlist is not copied as its list grows.
  const size_t newlines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
  // N newlines can bound N + 1 lines, so 1,000,000 of them are already too many. Blank lines and
  // comments count here, though they are dropped below.
  if (newlines >= MaxPlaylistLines) return std::nullopt;
  std::vector<THlsLine> lines;
  lines.reserve(newlines + 1);
  bool first = true;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string_view line = Trimmed(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.empty()) continue;
    if (first) {
      if (line != "#EXTM3U") return std::nullopt;
      first = false;
      continue;
    }
    if (line.front() != '#') {
      lines.push_back({true, {}, line});
    } else if (line.substr(0, 4) == "#EXT") {
      const size_t colon = line.find(':');
      // "#EXTINF:4.0" has its colon at 7, so the 6 characters from 1 give "EXTINF" and the rest
      // "4.0". Without a colon npos passes through and takes the whole line.
      lines.push_back({false, line.substr(1, colon == std::string_view::npos ? colon : colon - 1),
                       colon == std::string_view::npos ? std::string_view() : line.substr(colon + 1)});
    }
  }
  if (first) return std::nullopt;
  return lines;
}

std::optional<THlsAttributes> ReadHlsAttributes(std::string_view text) {
  THlsAttributes attributes;
  while (!text.empty()) {
    if (attributes.size() == MaxAttributes) return std::nullopt;
    const size_t equals = text.find('=');
    if (equals == 0 || equals == std::string_view::npos) return std::nullopt;
    const std::string_view name = Trimmed(text.substr(0, equals));
    if (name.empty()) return std::nullopt;
    text.remove_prefix(equals + 1);
    std::string_view value;
    if (!text.empty() && text.front() == '"') {
      const size_t close = text.find('"', 1);
      if (close == std::string_view::npos) return std::nullopt;
      // The value runs to the closing quote, so the comma in "avc1,mp4a" does not end it.
      value = text.substr(1, close - 1);
      text.remove_prefix(close + 1);
      text = Trimmed(text);
      if (!text.empty() && text.front() != ',') return std::nullopt;
    } else {
      value = Trimmed(text.substr(0, text.find(',')));
      // The last value has no comma after it: min turns npos into the text's length.
      text.remove_prefix(std::min(text.size(), text.find(',')));
    }
    if (!text.empty()) text.remove_prefix(1);  // the comma
    text = Trimmed(text);
    attributes.emplace_back(name, value);
  }
  return attributes;
}

std::string_view AttributeOf(const THlsAttributes& attributes, std::string_view name) {
  // The first of duplicate names wins, and an attribute with an empty value looks like an absent
  // one.
  for (const auto& [key, value] : attributes)
    if (key == name) return value;
  return {};
}

}  // namespace tavikon::follow
