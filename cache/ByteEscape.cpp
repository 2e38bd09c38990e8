/*
 * Both directions make one pass from the left and never rescan their output, so &amp;lt; unescapes
 * to &lt; and no further.
 */
#include "cache/ByteEscape.h"

namespace tavikon {

std::string EscapeBytes(std::string_view text, std::span<const TByteEscape> escapes) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (char c : text) {
    const TByteEscape* match = nullptr;
    for (const TByteEscape& escape : escapes)
      if (escape.Character == c) match = &escape;
    if (match != nullptr) out += match->Text; else out += c;
  }
  return out;
}

std::string UnescapeBytes(std::string_view text, std::span<const TByteEscape> escapes) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const TByteEscape* match = nullptr;
    // The last match wins, so table order matters where one text begins another. No escape text
    // may be empty: choosing it would leave i where it is.
    for (const TByteEscape& escape : escapes)
      if (text.substr(i, escape.Text.size()) == escape.Text) match = &escape;
    if (match != nullptr) {
      out += match->Character;
      i += match->Text.size();
    } else {
      out += text[i++];
    }
  }
  return out;
}

}  // namespace tavikon
