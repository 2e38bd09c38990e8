#include "pages/LinkArgument.h"

#include "cache/HtmlEscape.h"

namespace tavikon {

std::string CommandLinkArgument(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  // Neither byte is ever the second half of a GBK character.
  for (char c : text) {
    if (c == '%') escaped += "%25";
    else if (c == '+') escaped += "%2B";
    else escaped += c;
  }
  return HtmlEscape(escaped);
}

std::string ListPageLinkArgument(std::string_view text) { return HtmlEscape(text); }

}  // namespace tavikon
