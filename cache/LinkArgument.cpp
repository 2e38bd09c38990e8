#include "cache/LinkArgument.h"

#include "cache/ByteEscape.h"
#include "cache/HtmlEscape.h"

namespace tavikon {
namespace {

// None of these bytes is ever the second half of a GBK character.
constexpr TByteEscape kEscapes[] = {{'%', "%25"}, {'+', "%2B"}, {':', "%3A"}};

}  // namespace

std::string CommandLinkArgument(std::string_view text) { return HtmlEscape(EscapeBytes(text, kEscapes)); }

// From the left, so that "%252B" (a "%2B" in the text itself) stays "%2B".
std::string CommandLinkArgumentText(std::string_view written) {
  return UnescapeBytes(HtmlUnescape(written), kEscapes);
}

}  // namespace tavikon
