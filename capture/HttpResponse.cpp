/*
 * Finds headers by name whatever their ASCII case, by lower-casing both names, and from
 * Content-Encoding tells whether a body was sent compressed.
 */
#include "capture/HttpResponse.h"

namespace tavikon {

std::string AsciiLower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

std::optional<std::string> THttpResponse::Header(std::string_view name) const {
  std::string wanted = AsciiLower(name);
  for (const auto& [headerName, value] : Headers)
    if (AsciiLower(headerName) == wanted) return value;
  return std::nullopt;
}

bool IsCompressedTransfer(const THttpResponse& response) {
  std::optional<std::string> encoding = response.Header("Content-Encoding");
  if (!encoding) return false;
  // A blank value gives npos here and counts as not compressed; " GZIP " is trimmed and
  // lower-cased to "gzip" before the comparison.
  size_t first = encoding->find_first_not_of(" \t");
  size_t last = encoding->find_last_not_of(" \t");
  return first != std::string::npos && AsciiLower(encoding->substr(first, last - first + 1)) != "identity";
}

}  // namespace tavikon
