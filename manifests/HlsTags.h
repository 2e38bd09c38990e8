// The first stage of reading an HLS playlist: its text as lines of tags with
// their values and of URIs, without meaning. Comments and blank lines drop out.
#pragma once

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace tavikon::follow {

struct THlsLine {
  bool IsUri = false;
  std::string_view Name;   // "EXTINF", "EXT-X-KEY"... without '#'; empty for a URI
  std::string_view Value;  // after the tag's ':', or the URI
};

// Nothing when the text is not a playlist (no #EXTM3U first) or has more than MaxPlaylistLines lines.
// The views point into text.
std::optional<std::vector<THlsLine>> ReadHlsLines(std::string_view text);

// An attribute list: NAME=value pairs separated by commas, values quoted ("...", without the
// quotes in the result) or not. Nothing when it is malformed or has more than MaxAttributes.
using THlsAttributes = std::vector<std::pair<std::string_view, std::string_view>>;
std::optional<THlsAttributes> ReadHlsAttributes(std::string_view text);
// The value of one attribute; empty when absent.
std::string_view AttributeOf(const THlsAttributes& attributes, std::string_view name);

}  // namespace tavikon::follow
