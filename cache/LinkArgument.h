#pragma once
// Local paths and source URLs inside the command links of the pages. The
// dispatcher decodes every address it is handed ("+" becomes a blank, "%xx"
// its byte), and paths and URLs hold both characters often ("%20" in a source
// URL, "+" in a file name): written as they are, a link would hand its command
// a different text, and a delete would miss its entry. So the pages write
// them encoded, and whoever reads them back out of ListPageText decodes them.

#include <string>
#include <string_view>

namespace tavikon {

// A local path or source URL (GBK) as the pages write it into a command link:
// "%" and "+" become "%25" and "%2B", so that the dispatcher hands back exactly
// the same bytes; then the text is HTML-escaped like every path a page carries.
std::string CommandLinkArgument(std::string_view text);

// The inverse of CommandLinkArgument, for an argument read out of the page
// text: the path or URL as the cache holds it.
std::string CommandLinkArgumentText(std::string_view written);

}  // namespace tavikon
