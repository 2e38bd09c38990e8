#pragma once
// A click on a link of a page, as far as the dispatcher sees it: the address
// the browser reports for the link's href attribute.

#include <string>
#include <string_view>

#include "cache/HtmlEscape.h"
#include "platform/Gbk.h"

namespace tavikon {

// The href attribute of the first link in `pageText` whose address starts
// with `prefix` (GBK, as the page holds it), from `from` on; empty when there
// is none.
inline std::string LinkHref(std::string_view pageText, std::string_view prefix, size_t from = 0) {
  const size_t start = pageText.find("href=\"" + std::string(prefix), from);
  if (start == std::string_view::npos) return std::string();
  const size_t value = start + 6;
  return std::string(pageText.substr(value, pageText.find('"', value) - value));
}

// What the browser reports for a link with this href attribute (GBK):
// references resolved, in UTF-8, and blanks, quotes and angle brackets
// percent-escaped, as WebKit's URL parser leaves them for the handler.
inline std::string ClickedLinkUrl(std::string_view hrefGbk) {
  std::string url;
  for (char c : GbkToUtf8(HtmlUnescape(hrefGbk))) {
    if (c == ' ') url += "%20";
    else if (c == '"') url += "%22";
    else if (c == '<') url += "%3C";
    else if (c == '>') url += "%3E";
    else url += c;
  }
  return url;
}

}  // namespace tavikon
