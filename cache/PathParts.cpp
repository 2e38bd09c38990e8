#include "cache/PathParts.h"

#include "platform/Gb18030.h"

namespace tavikon {
namespace {

enum class TDelimiters { Slash, SlashOrDot };

// The position of the last single-byte character of path that is one of the
// delimiters, or npos. Walks from the start, because only there
// is it known which bytes are the second halves of double-byte characters.
size_t LastDelimiter(std::string_view path, TDelimiters delimiters) {
  size_t last = std::string_view::npos;
  for (size_t i = 0; i < path.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(path[i]);
    if (IsGb18030LeadByte(c)) {
      ++i;
    } else if (c == '/' || (delimiters == TDelimiters::SlashOrDot && c == '.')) {
      last = i;
    }
  }
  return last;
}

}  // namespace

std::string_view FileNamePart(std::string_view path) {
  const size_t slash = LastDelimiter(path, TDelimiters::Slash);
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view ExtensionPart(std::string_view path) {
  const size_t last = LastDelimiter(path, TDelimiters::SlashOrDot);
  return last != std::string_view::npos && path[last] == '.' ? path.substr(last) : std::string_view();
}

}  // namespace tavikon
