#pragma once
// What the scripts that the browser layer adds to pages are called with.

#include <string>

namespace tavikon {

// A JavaScript string literal for UTF-8 text: quotes, backslashes and control
// characters escaped, everything else as it is.
std::string JsString(const std::string& text);

// A JavaScript expression that is true in the program's own pages: the files
// directly in the program folder (UTF-8, ending in "/").
std::string IsProgramPageExpression(const std::string& programFolderUtf8);

}  // namespace tavikon
