#include "cache/LinkArgument.h"

#include "cache/HtmlEscape.h"

namespace tavikon {
namespace {

constexpr std::string_view kHexDigits = "0123456789ABCDEF";
// What follows the "/" that begins the end marker.
constexpr std::string_view kEndWord = "END";

// The bytes written as "%" and two hex digits wherever they stand: "%",
// "+", ":" and every control byte. None of them is ever part of a
// multi-byte character, whose later bytes are the digits 0 to 9 or 0x40 and
// above, never 0x7F.
bool AlwaysEscaped(unsigned char c) { return c == '%' || c == '+' || c == ':' || c < 0x20 || c == 0x7F; }

// A "/" followed by "END" would make an end marker, with the text that
// follows or with the link's own marker after the argument.
bool BeginsEndMarker(std::string_view text, size_t at) {
  return text[at] == '/' && text.substr(at + 1, kEndWord.size()) == kEndWord;
}

int HexValue(char c) {
  const size_t digit = kHexDigits.find(c);
  return digit == std::string_view::npos ? -1 : static_cast<int>(digit);
}

}  // namespace

std::string CommandLinkArgument(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size() + text.size() / 8);
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (AlwaysEscaped(c) || BeginsEndMarker(text, i)) {
      escaped += '%';
      escaped += kHexDigits[c >> 4];
      escaped += kHexDigits[c & 0xF];
    } else {
      escaped += static_cast<char>(c);
    }
  }
  return HtmlEscape(escaped);
}

// From the left, so that "%252B" (a "%2B" in the text itself) stays "%2B".
// Every "%" of the written text begins an escape, since "%" itself is one.
std::string CommandLinkArgumentText(std::string_view written) {
  const std::string text = HtmlUnescape(written);
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const int high = text[i] == '%' && i + 2 < text.size() ? HexValue(text[i + 1]) : -1;
    const int low = high < 0 ? -1 : HexValue(text[i + 2]);
    const unsigned char c = static_cast<unsigned char>(high * 16 + low);
    if (low >= 0 && (AlwaysEscaped(c) || c == '/')) {
      out += static_cast<char>(c);
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace tavikon
