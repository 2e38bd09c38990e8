#pragma once
// Local paths and source URLs inside the command links of the pages. Written
// as they are, a link would hand its command a different text, and a delete
// would miss its entry: the dispatcher decodes every address it is handed
// ("+" becomes a blank, "%xx" its byte), and paths and URLs hold both
// characters often ("%20" in a source URL, "+" in a file name); the
// browser reads "del://http://host/" as a link to the host "http" with an
// empty port, whose colon it drops ("del://http//host/"), and drops tabs and
// line breaks; and "/END/" in an address ("http://host/END/clip.flv") would
// end the link early. So the pages write them encoded, and whoever reads
// them back out of ListPageText decodes them.

#include <string>
#include <string_view>

namespace tavikon {

// A local path or source URL as the pages write it into a command link:
// "%", "+", ":" and every control byte (below 0x20, and 0x7F) become "%"
// and two hex digits ("%25", "%2B", "%3A", "%09"...), and so does the "/"
// of a "/END" ("%2FEND"), so that the browser keeps every byte, the
// dispatcher's cut at the end marker finds only the link's own, and its
// decoding hands back exactly the same bytes; then the text is HTML-escaped
// like every path a page carries.
std::string CommandLinkArgument(std::string_view text);

// The inverse of CommandLinkArgument, for an argument read out of the page
// text: the path or URL as the cache holds it.
std::string CommandLinkArgumentText(std::string_view written);

}  // namespace tavikon
