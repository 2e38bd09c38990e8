#pragma once
// Text handed to the scripts that the browser layer adds to pages.

#include <string>

namespace tavikon {

// A JavaScript string literal for UTF-8 text: quotes, backslashes and control
// characters escaped, everything else as it is.
std::string JsString(const std::string& text);

}  // namespace tavikon
