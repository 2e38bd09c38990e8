#include "platform/Gb18030.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>

namespace tavikon {
namespace {

// How much input one unconvertible unit covers.
enum class TUnit { Byte, Utf8Character, Utf16CodeUnit };

// The system code page, as iconv names it.
constexpr const char* kCodePage = "GB18030";

// Converts with an open descriptor, replacing every input unit that cannot
// be converted (invalid, or missing in the target) by `replacement`. Without
// a descriptor the input comes back as it is.
std::string Convert(iconv_t cd, std::string_view input, std::string_view replacement, TUnit unit) {
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(input);
  std::string out;
  out.reserve(input.size() * 2);
  char buffer[1024];
  char* in = const_cast<char*>(input.data());
  size_t inLeft = input.size();
  while (inLeft > 0) {
    char* outPtr = buffer;
    size_t outLeft = sizeof(buffer);
    size_t r = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    out.append(buffer, outPtr - buffer);
    if (r != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) continue;
    // EILSEQ or EINVAL: one unit that cannot be converted.
    out.append(replacement);
    size_t skip = unit == TUnit::Utf16CodeUnit ? 2 : 1;
    if (unit == TUnit::Utf8Character) {
      // Skip a whole UTF-8 character when it is well formed but unmappable.
      unsigned char c = static_cast<unsigned char>(*in);
      skip = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
      for (size_t k = 1; k < skip && k < inLeft; ++k)
        if ((static_cast<unsigned char>(in[k]) & 0xC0) != 0x80) { skip = k; break; }
    }
    if (skip > inLeft) skip = inLeft;
    in += skip;
    inLeft -= skip;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  return out;
}

std::string ConvertOnce(const char* to, const char* from, std::string_view input, std::string_view replacement,
                        TUnit unit) {
  iconv_t cd = iconv_open(to, from);
  std::string out = Convert(cd, input, replacement, unit);
  if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
  return out;
}

std::string_view Utf16Bytes(std::u16string_view utf16) {
  return std::string_view(reinterpret_cast<const char*>(utf16.data()), utf16.size() * 2);
}

std::u16string FromUtf16Bytes(const std::string& bytes) {
  std::u16string out(bytes.size() / 2, u'\0');
  std::memcpy(out.data(), bytes.data(), out.size() * 2);
  return out;
}

// A byte sequence that is no character becomes "?" on its way to UTF-16.
const std::string kUtf16Mark("?\0", 2);

}  // namespace

std::string Gb18030ToUtf8(std::string_view gb18030) {
  return ConvertOnce("UTF-8", kCodePage, gb18030, "\xEF\xBF\xBD", TUnit::Byte);
}

std::string Utf8ToGb18030(std::string_view utf8) {
  return ConvertOnce(kCodePage, "UTF-8", utf8, "?", TUnit::Utf8Character);
}

std::string Utf16ToGb18030(std::u16string_view utf16) {
  return ConvertOnce(kCodePage, "UTF-16LE", Utf16Bytes(utf16), "?", TUnit::Utf16CodeUnit);
}

std::u16string Gb18030ToUtf16(std::string_view gb18030) {
  return FromUtf16Bytes(ConvertOnce("UTF-16LE", kCodePage, gb18030, kUtf16Mark, TUnit::Byte));
}

TUtf16Converter::TUtf16Converter()
    : FToUtf16(iconv_open("UTF-16LE", kCodePage)), FFromUtf16(iconv_open(kCodePage, "UTF-16LE")) {}

TUtf16Converter::~TUtf16Converter() {
  for (iconv_t cd : {FToUtf16, FFromUtf16})
    if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
}

std::u16string TUtf16Converter::ToUtf16(std::string_view gb18030) {
  return FromUtf16Bytes(Convert(FToUtf16, gb18030, kUtf16Mark, TUnit::Byte));
}

std::string TUtf16Converter::FromUtf16(std::u16string_view utf16) {
  return Convert(FFromUtf16, Utf16Bytes(utf16), "?", TUnit::Utf16CodeUnit);
}

std::string Gb18030Lower(std::string_view gb18030) {
  std::string out(gb18030);
  for (size_t i = 0; i < out.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(out[i]);
    if (IsGb18030LeadByte(c) && i + 1 < out.size()) {
      ++i;  // the trail byte belongs to the character
    } else if (c >= 'A' && c <= 'Z') {
      out[i] = static_cast<char>(c - 'A' + 'a');
    }
  }
  return out;
}

std::string Gb18030(std::string_view utf8Literal) { return Utf8ToGb18030(utf8Literal); }

}  // namespace tavikon
