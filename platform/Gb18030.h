#pragma once
// The system code page is GB18030: program texts, cache entries, page text
// and command arguments are GB18030 inside the program. Every character of
// GBK (CP936) keeps its one or two bytes there, so the pages and their
// Chinese texts are GB18030; every other character has a four-byte sequence, so
// no name is lost. These convert at the boundary to the operating system
// (UTF-8 file names, GTK texts, WebKit URIs).

#include <string>
#include <string_view>

namespace tavikon {

// Code page to UTF-8. A byte sequence that is no character becomes U+FFFD.
std::string Gb18030ToUtf8(std::string_view gb18030);
// UTF-8 to the code page. A byte that is not valid UTF-8 becomes "?".
std::string Utf8ToGb18030(std::string_view utf8);
// UTF-16 code units to the code page; half a surrogate pair becomes "?".
std::string Utf16ToGb18030(std::u16string_view utf16);
// The code page to UTF-16; a byte sequence that is no character becomes "?",
// so that the text can go back to the code page as it came.
std::u16string Gb18030ToUtf16(std::string_view gb18030);

// The same two conversions between the code page and UTF-16, for callers
// that convert many small texts in a row: it opens its converters once.
class TUtf16Converter {
 public:
  TUtf16Converter();
  ~TUtf16Converter();
  TUtf16Converter(const TUtf16Converter&) = delete;
  TUtf16Converter& operator=(const TUtf16Converter&) = delete;

  std::u16string ToUtf16(std::string_view gb18030);
  std::string FromUtf16(std::u16string_view utf16);

 private:
  void* FToUtf16;
  void* FFromUtf16;
};

// True for the first byte of a double-byte character. A four-byte character
// reads as two such pairs: its second and fourth bytes are the digits 0 to
// 9, never a "/", a "." or a letter.
inline bool IsGb18030LeadByte(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

// Lower-cases ASCII A-Z; the bytes of a multi-byte character are never
// touched, even when the second one is an ASCII capital.
std::string Gb18030Lower(std::string_view gb18030);

// Code-page text from a UTF-8 literal of the source code, for the program's own
// Chinese texts.
std::string Gb18030(std::string_view utf8Literal);

}  // namespace tavikon
