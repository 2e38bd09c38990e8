#include "capture/Validators.h"

#include <charconv>

namespace tavikon {
namespace {

std::optional<uint64_t> PlainNumber(std::string_view text) {
  size_t first = text.find_first_not_of(" \t");
  size_t last = text.find_last_not_of(" \t");
  if (first == std::string_view::npos) return std::nullopt;
  text = text.substr(first, last - first + 1);
  uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<uint64_t> AnnouncedLength(const THttpResponse& response) {
  if (IsCompressedTransfer(response)) return std::nullopt;
  if (response.Status == 206) {
    // "bytes first-last/total"
    std::optional<std::string> range = response.Header("Content-Range");
    if (!range) return std::nullopt;
    size_t slash = range->rfind('/');
    if (slash == std::string::npos) return std::nullopt;
    return PlainNumber(std::string_view(*range).substr(slash + 1));
  }
  std::optional<std::string> length = response.Header("Content-Length");
  return length ? PlainNumber(*length) : std::nullopt;
}

TValidators ValidatorsOf(const THttpResponse& response) {
  return {response.Header("ETag"), response.Header("Last-Modified"), AnnouncedLength(response)};
}

THttpResponse ParseHeaderText(std::string_view text, std::string url) {
  THttpResponse response;
  response.Url = std::move(url);
  bool first = true;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (first) {
      first = false;
      size_t space = line.find(' ');
      if (line.starts_with("HTTP/") && space != std::string_view::npos) {
        std::string_view code = line.substr(space + 1, 3);
        std::from_chars(code.data(), code.data() + code.size(), response.Status);
      }
      continue;
    }
    if (line.empty()) break;
    size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) continue;
    std::string_view value = line.substr(colon + 1);
    size_t start = value.find_first_not_of(" \t");
    value = start == std::string_view::npos ? std::string_view() : value.substr(start);
    response.Headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
  }
  return response;
}

bool CompleteCopyOf(const TValidators& response, std::string_view entryHeaderText, uint64_t entrySize) {
  TValidators entry = ValidatorsOf(ParseHeaderText(entryHeaderText));
  if (response.ETag && response.ETag != entry.ETag) return false;
  if (response.LastModified && response.LastModified != entry.LastModified) return false;
  std::optional<uint64_t> length = response.Length ? response.Length : entry.Length;
  return length && *length == entrySize;
}

}  // namespace tavikon
