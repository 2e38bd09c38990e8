#pragma once
// Local paths, source URLs and file names come from the cache, which any web
// site fills: where the pages carry them they are HTML-escaped, and whoever
// reads them back out of ListPageText unescapes them. Only & < > " are
// escaped; these bytes are never the second half of a GB18030 character.

#include <string>
#include <string_view>

namespace tavikon {

// & < > " become &amp; &lt; &gt; &quot;; every other byte stays.
std::string HtmlEscape(std::string_view text);

// The inverse of HtmlEscape: those four references back to their characters;
// anything else (other references included) stays as it is.
std::string HtmlUnescape(std::string_view text);

}  // namespace tavikon
