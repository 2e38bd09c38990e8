/*
 * Decodes in one pass, so output is never read again as an escape: "%2541" gives "%41", not "A".
 */
#include "platform/PercentEscape.h"

namespace tavikon {

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::optional<unsigned char> PercentEscapedByte(std::string_view text, size_t at) {
  // Both digits must lie inside the text, so a trailing "%4" is no escape.
  if (at + 2 >= text.size() || text[at] != '%') return std::nullopt;
  const int high = HexDigitValue(text[at + 1]);
  const int low = HexDigitValue(text[at + 2]);
  if (high < 0 || low < 0) return std::nullopt;
  // For "%4a" this is 4 * 16 + 10 = 74, the letter "J".
  return static_cast<unsigned char>(high * 16 + low);
}

std::string PercentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (auto byte = PercentEscapedByte(text, i)) {
      out += static_cast<char>(*byte);
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace tavikon
