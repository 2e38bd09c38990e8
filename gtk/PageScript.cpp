/*
 * Carries text both ways between C++ and page scripts: values that scripts post come out as
 * strings, and the folder path goes in as an escaped literal inside generated source.
 */
#include "gtk/PageScript.h"

#include <cstdio>

namespace tavikon {

// program-page.js, compiled in by the build.
extern const char ProgramPageSource[];

std::string StringProperty(JSCValue* object, const char* name) {
  JSCValue* value = jsc_value_object_get_property(object, name);
  std::string text;
  // Converted as they are, these two would give the words "undefined" and "null" instead of an
  // empty text.
  if (!jsc_value_is_undefined(value) && !jsc_value_is_null(value)) {
    char* converted = jsc_value_to_string(value);
    text = converted ? converted : "";
    g_free(converted);
  }
  g_object_unref(value);
  return text;
}

std::string JsString(const std::string& text) {
  std::string literal = "\"";
  // Taken as unsigned, so that UTF-8 bytes from 0x80 up do not turn negative and pass for control
  // characters.
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      literal += '\\';
      literal += static_cast<char>(c);
    } else if (c < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      literal += escape;
    } else {
      literal += static_cast<char>(c);
    }
  }
  return literal + "\"";
}

std::string IsProgramPageExpression(const std::string& programFolderUtf8) {
  // The file is one function expression; this calls it with the folder.
  return "(" + std::string(ProgramPageSource) + ")(" + JsString(programFolderUtf8) + ")";
}

}  // namespace tavikon
