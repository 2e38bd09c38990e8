#pragma once
#include <string_view>

namespace tavikon {

// Whether an address given from outside (the command line) names a web page
// the browser may open as one: "http://" or "https://" (any case) followed
// by a host, with no blank or control character anywhere. Nothing else
// passes, so such an address can never be taken for a command link, a local
// file or an "about:" document.
bool IsWebAddress(std::string_view address);

// Whether an address given from outside names a local file as a URI:
// "file://" (any case) followed by an absolute path, with no blank or
// control character anywhere.
bool IsFileAddress(std::string_view address);

}  // namespace tavikon
