#pragma once
// Escaping single bytes as fixed texts and back: the shape shared by the
// escapes the pages apply to what the cache supplies (HTML references, the
// arguments of command links).

#include <span>
#include <string>
#include <string_view>

namespace tavikon {

struct TByteEscape {
  char Character;
  std::string_view Text;
};

// Every byte that has an escape replaced by its text; other bytes stay.
std::string EscapeBytes(std::string_view text, std::span<const TByteEscape> escapes);

// The inverse, read from the left: each escape text back to its byte;
// anything else stays as it is.
std::string UnescapeBytes(std::string_view text, std::span<const TByteEscape> escapes);

}  // namespace tavikon
