#pragma once
// What the scripts that the browser layer adds to pages are called with.

#include <jsc/jsc.h>

#include <string>

namespace tavikon {

// A JavaScript string literal for UTF-8 text: quotes, backslashes and control
// characters escaped, everything else as it is.
std::string JsString(const std::string& text);

// A JavaScript expression that is true in the program's own pages: the files
// directly in the program folder (UTF-8, ending in "/").
std::string IsProgramPageExpression(const std::string& programFolderUtf8);

// What a script posted: the text of the object's property name, "" when it
// is undefined or null.
std::string StringProperty(JSCValue* object, const char* name);

}  // namespace tavikon
