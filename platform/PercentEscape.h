#pragma once
// The "%XX" escapes of URLs, read the same way wherever an address is taken
// apart.

#include <optional>
#include <string>
#include <string_view>

namespace tavikon {

// The value of one hexadecimal digit (either case), or -1 for any other
// character.
int HexDigitValue(char c);

// The byte that a "%XX" escape at text[at] spells, if one stands there whole.
std::optional<unsigned char> PercentEscapedByte(std::string_view text, size_t at);

// text with every whole "%XX" escape turned into its byte; anything else,
// a broken escape included, stays as it is.
std::string PercentDecode(std::string_view text);

}  // namespace tavikon
