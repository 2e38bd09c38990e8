#include "platform/Gbk.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace tavikon {
namespace {

// How much input one unconvertible unit covers.
enum class TUnit { Byte, Utf8Character, Utf16CodeUnit };

// Converts with iconv, replacing every input unit that cannot be converted
// (invalid, or missing in the target) by `replacement`.
std::string Convert(const char* to, const char* from, std::string_view input,
                    std::string_view replacement, TUnit unit) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(input);
  std::string out;
  out.reserve(input.size() * 2);
  std::vector<char> buffer(4096);
  char* in = const_cast<char*>(input.data());
  size_t inLeft = input.size();
  while (inLeft > 0) {
    char* outPtr = buffer.data();
    size_t outLeft = buffer.size();
    size_t r = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    out.append(buffer.data(), outPtr - buffer.data());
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
  iconv_close(cd);
  return out;
}

// The system code page, as iconv names it.
constexpr const char* kCodePage = "GB18030";

}  // namespace

std::string GbkToUtf8(std::string_view gbk) {
  return Convert("UTF-8", kCodePage, gbk, "\xEF\xBF\xBD", TUnit::Byte);
}

std::string Utf8ToGbk(std::string_view utf8) { return Convert(kCodePage, "UTF-8", utf8, "?", TUnit::Utf8Character); }

std::string Utf16ToGbk(std::u16string_view utf16) {
  std::string_view bytes(reinterpret_cast<const char*>(utf16.data()), utf16.size() * 2);
  return Convert(kCodePage, "UTF-16LE", bytes, "?", TUnit::Utf16CodeUnit);
}

std::u16string GbkToUtf16(std::string_view gbk) {
  std::string bytes = Convert("UTF-16LE", kCodePage, gbk, std::string("?\0", 2), TUnit::Byte);
  std::u16string out(bytes.size() / 2, u'\0');
  std::memcpy(out.data(), bytes.data(), out.size() * 2);
  return out;
}

std::string GbkLower(std::string_view gbk) {
  std::string out(gbk);
  for (size_t i = 0; i < out.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(out[i]);
    if (IsGbkLeadByte(c) && i + 1 < out.size()) {
      ++i;  // the trail byte belongs to the character
    } else if (c >= 'A' && c <= 'Z') {
      out[i] = static_cast<char>(c - 'A' + 'a');
    }
  }
  return out;
}

std::string Gbk(std::string_view utf8Literal) { return Utf8ToGbk(utf8Literal); }

}  // namespace tavikon
