#pragma once
// How the pages show a long file name. Lengths count bytes of the GB18030 text,
// so a cut may fall inside a double-byte character.

#include <string>
#include <string_view>

namespace tavikon {

// Names of up to 33 bytes stay whole. A longer one becomes its first 9 bytes,
// "...", its 10th and 11th bytes and its last 19 bytes: 33 bytes, the "..."
// standing two bytes before the place where the text was cut.
std::string ShortenFileName(std::string_view name);

}  // namespace tavikon
