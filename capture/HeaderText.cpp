/*
 * Rebuilds a response's header block as text, starting from a fixed HTTP/1.1 status line and
 * adding the header lines that pass the filters, in the order the response holds them. A line that
 * fails is skipped by itself and the rest still follow, so the result always ends in a blank line
 * and stays within kMaxHeaderText.
 */
#include "capture/HeaderText.h"

#include <algorithm>

namespace tavikon {
namespace {

// Taking unsigned char matters: bytes from 0x80 up would be negative as a signed char, yet here
// they land above 0x7F and are refused.
bool IsTokenChar(unsigned char c) {
  if (c <= 0x20 || c >= 0x7F) return false;
  return std::string_view("()<>@,;:\\\"/[]?={}").find(static_cast<char>(c)) == std::string_view::npos;
}

bool IsToken(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return IsTokenChar(c); });
}

// Tabs and visible bytes (UTF-8 and other 8-bit text included); no line
// breaks, NUL or other control characters.
bool IsFieldValue(std::string_view value) {
  return std::all_of(value.begin(), value.end(), [](char c) {
    auto b = static_cast<unsigned char>(c);
    return b == '\t' || (b >= 0x20 && b != 0x7F);
  });
}

// Compares with lower-case names, so callers must lower the name first. Without compression,
// Content-Length and Content-Encoding stay.
bool LeftOut(const std::string& lowerName, bool compressed) {
  if (lowerName == "set-cookie" || lowerName == "set-cookie2") return true;
  return compressed && (lowerName == "content-encoding" || lowerName == "content-length");
}

}  // namespace

const char* ReasonPhrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 203: return "Non-Authoritative Information";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 410: return "Gone";
    case 416: return "Range Not Satisfiable";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "";
  }
}

std::string IeHeaderText(const THttpResponse& response) {
  std::string text = "HTTP/1.1 " + std::to_string(response.Status);
  // A status without a known phrase, such as 418, gives "HTTP/1.1 418" with no trailing space.
  if (*ReasonPhrase(response.Status)) text += std::string(" ") + ReasonPhrase(response.Status);
  text += "\r\n";
  const bool compressed = IsCompressedTransfer(response);
  for (const auto& [name, value] : response.Headers) {
    if (!IsToken(name) || !IsFieldValue(value) || LeftOut(AsciiLower(name), compressed)) continue;
    size_t lineLength = name.size() + 2 + value.size() + 2;
    // The last 2 reserves room for the closing blank line. With 32700 bytes so far, a 66-byte line
    // just fits 32768 and a 67-byte one is skipped, though a shorter line after it may still go
    // in.
    if (text.size() + lineLength + 2 > kMaxHeaderText) continue;
    text += name + ": " + value + "\r\n";
  }
  return text + "\r\n";
}

}  // namespace tavikon
