#include "cache/LinkArgument.h"

#include "cache/HtmlEscape.h"

namespace tavikon {
namespace {

constexpr std::string_view kPercent = "%25";
constexpr std::string_view kPlus = "%2B";

}  // namespace

std::string CommandLinkArgument(std::string_view text) {
  std::string encoded;
  encoded.reserve(text.size());
  // Neither byte is ever the second half of a GBK character.
  for (char c : text) {
    if (c == '%') encoded += kPercent;
    else if (c == '+') encoded += kPlus;
    else encoded += c;
  }
  return HtmlEscape(encoded);
}

std::string CommandLinkArgumentText(std::string_view written) {
  const std::string encoded = HtmlUnescape(written);
  std::string text;
  text.reserve(encoded.size());
  // From the left, so that "%252B" (a "%2B" in the text itself) stays "%2B".
  for (size_t i = 0; i < encoded.size();) {
    const std::string_view rest = std::string_view(encoded).substr(i);
    if (rest.starts_with(kPercent)) {
      text += '%';
      i += kPercent.size();
    } else if (rest.starts_with(kPlus)) {
      text += '+';
      i += kPlus.size();
    } else {
      text += encoded[i++];
    }
  }
  return text;
}

}  // namespace tavikon
