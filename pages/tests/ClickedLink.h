#pragma once
// A click on a link of a page, as far as the dispatcher sees it: the address
// the browser reports for the link's href attribute.

#include <string>
#include <string_view>

#include "cache/HtmlEscape.h"
#include "platform/Gb18030.h"

namespace tavikon {

// The href attribute of the first link in `pageText` whose address starts
// with `prefix` (GB18030, as the page holds it), from `from` on; empty when there
// is none.
inline std::string LinkHref(std::string_view pageText, std::string_view prefix, size_t from = 0) {
  const size_t start = pageText.find("href=\"" + std::string(prefix), from);
  if (start == std::string_view::npos) return std::string();
  const size_t value = start + 6;
  return std::string(pageText.substr(value, pageText.find('"', value) - value));
}

// What the browser reports for a link with this href attribute (GB18030):
// references resolved, in UTF-8, and blanks, quotes and angle brackets
// percent-escaped, as WebKit's URL parser leaves them for the handler. Its
// parser also takes what follows "://" up to the next "/" for a host and a
// port, and drops the colon of an empty port: "del://http://h/" is reported
// as "del://http//h/".
inline std::string ClickedLinkUrl(std::string_view hrefGb18030) {
  std::string url;
  for (char c : Gb18030ToUtf8(HtmlUnescape(hrefGb18030))) {
    if (c == ' ') url += "%20";
    else if (c == '"') url += "%22";
    else if (c == '<') url += "%3C";
    else if (c == '>') url += "%3E";
    else url += c;
  }
  const size_t host = url.find("://");
  if (host != std::string::npos) {
    const size_t end = url.find_first_of("/?#", host + 3);
    const size_t authorityEnd = end == std::string::npos ? url.size() : end;
    if (authorityEnd > host + 3 && url[authorityEnd - 1] == ':') url.erase(authorityEnd - 1, 1);
  }
  return url;
}

}  // namespace tavikon
