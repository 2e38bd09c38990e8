#pragma once
// The system code page is GBK (CP936): program texts, cache entries, page
// text and command arguments are GBK inside the program. These convert at the
// boundary to the operating system (UTF-8 file names, GTK texts, WebKit URIs).

#include <string>
#include <string_view>

namespace tavikon {

// GBK to UTF-8. A byte sequence that is not valid GBK becomes U+FFFD.
std::string GbkToUtf8(std::string_view gbk);
// UTF-8 to GBK. A character GBK lacks, or a byte that is not valid UTF-8,
// becomes "?".
std::string Utf8ToGbk(std::string_view utf8);
// UTF-16 code units to GBK and back, with the same replacement rules.
std::string Utf16ToGbk(std::u16string_view utf16);
std::u16string GbkToUtf16(std::string_view gbk);

// True for the first byte of a GBK double-byte character.
inline bool IsGbkLeadByte(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

// Lower-cases ASCII A-Z; the two bytes of a double-byte character are never
// touched, even when the second one is an ASCII capital.
std::string GbkLower(std::string_view gbk);

// GBK text from a UTF-8 literal of the source code, for the program's own
// Chinese texts.
std::string Gbk(std::string_view utf8Literal);

}  // namespace tavikon
