#include "pages/DecodeUrl.h"

#include <algorithm>

#include "platform/Gb18030.h"
#include "platform/PercentEscape.h"

namespace tavikon {
namespace {

// The value of `digits` when it is made of hex digits only; -1 if not, or
// when it is empty.
long HexValue(std::string_view digits) {
  if (digits.empty()) return -1;
  long value = 0;
  for (char c : digits) {
    int d = HexDigitValue(c);
    if (d < 0) return -1;
    value = value * 16 + d;
  }
  return value;
}

bool IsAscii(char c) { return static_cast<unsigned char>(c) < 0x80; }

// The `count` characters after position `from`, fewer where the text ends.
std::string_view Following(std::string_view text, size_t from, size_t count) {
  if (from >= text.size()) return {};
  return text.substr(from, std::min(count, text.size() - from));
}

}  // namespace

std::string DecodeUrl(std::string_view text) {
  std::string plain(text);
  std::replace(plain.begin(), plain.end(), '+', ' ');

  TUtf16Converter converter;
  std::string result;
  // Where the bytes appended since the last "%u" step begin. The text before
  // has been through UTF-16 already and came back as whole characters, so
  // another trip would give it back unchanged: only the rest is converted.
  size_t unconverted = 0;
  size_t i = 0;
  while (i < plain.size()) {
    if (plain[i] != '%') {
      result += plain[i];
      ++i;
    } else if (i + 1 < plain.size() && plain[i + 1] == 'u') {
      // The code unit is appended to the text decoded so far in UTF-16 and
      // the whole goes back to the code page: it lands as the character it
      // stands for, or "?" where it has none (half a surrogate pair), and so
      // do earlier bytes that are no character.
      long unit = HexValue(Following(plain, i + 2, 4));
      if (unit > 0) {
        const std::string_view pending = std::string_view(result).substr(unconverted);
        if (unit < 0x80 && std::all_of(pending.begin(), pending.end(), IsAscii)) {
          // ASCII is the same in both: nothing to convert.
          result += static_cast<char>(unit);
        } else {
          std::u16string wide = pending.empty() ? std::u16string() : converter.ToUtf16(pending);
          wide += static_cast<char16_t>(unit);
          result.resize(unconverted);
          result += converter.FromUtf16(wide);
        }
        unconverted = result.size();
      }
      i += 6;
    } else {
      long byte = HexValue(Following(plain, i + 1, 2));
      if (byte > 0) result += static_cast<char>(byte);
      i += 3;
    }
  }
  return result;
}

}  // namespace tavikon
