#pragma once
#include <string>
#include <string_view>

namespace tavikon {

// A local path or source URL as a page writes it into a command link of its
// own, so that the dispatcher hands back exactly the same bytes: "%" and "+"
// become "%25" and "%2B" (DecodeUrl would otherwise resolve the one and turn
// the other into a blank), then the text is HTML-escaped like every path a
// page carries.
std::string CommandLinkArgument(std::string_view text);

// A local path or source URL as the list page writes it into its links
// (HTML-escaped only): the text to search for when looking for an entry's
// links in ListPageText.
std::string ListPageLinkArgument(std::string_view text);

}  // namespace tavikon
