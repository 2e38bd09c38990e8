#include "CodePage.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>

namespace tavikon::urlcache {

namespace {

// Converts with iconv; a sequence it cannot take becomes replacement and the
// conversion goes on after that byte.
std::string Convert(const char* to, const char* from, std::string_view text, std::string_view replacement,
                    bool skipContinuation) {
  if (IsAscii(text)) return std::string(text);
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(text);
  std::string out;
  char* in = const_cast<char*>(text.data());
  size_t inLeft = text.size();
  char buffer[256];
  while (inLeft > 0) {
    char* outPtr = buffer;
    size_t outLeft = sizeof(buffer);
    size_t result = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    out.append(buffer, outPtr - buffer);
    if (result == size_t(-1) && errno != E2BIG) {
      // EILSEQ or EINVAL (a sequence cut off at the end): skip one byte.
      out.append(replacement);
      ++in;
      --inLeft;
      // One mark for one character: the rest of a UTF-8 sequence goes with it.
      while (skipContinuation && inLeft > 0 && (static_cast<unsigned char>(*in) & 0xC0) == 0x80) {
        ++in;
        --inLeft;
      }
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  iconv_close(cd);
  return out;
}

}  // namespace

bool IsAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string Gb18030ToUtf8(std::string_view gb18030) { return Convert("UTF-8", "GB18030", gb18030, "\xEF\xBF\xBD", false); }

std::string Utf8ToGb18030(std::string_view utf8) { return Convert("GB18030", "UTF-8", utf8, "?", true); }

}  // namespace tavikon::urlcache
