/*
 * Quotes text for use in a script, working byte by byte.
 */
#include "gtk/JsString.h"

#include <cstdio>

namespace tavikon {

std::string JsString(const std::string& text) {
  std::string literal = "\"";
  // Unsigned, as a signed char could make UTF-8 bytes negative and have them escaped as control
  // characters.
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      literal += '\\';
      literal += static_cast<char>(c);
    } else if (c < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      literal += escape;
    } else {
      literal += static_cast<char>(c);
    }
  }
  return literal + "\"";
}

}  // namespace tavikon
