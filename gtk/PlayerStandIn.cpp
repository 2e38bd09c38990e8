#include "gtk/PlayerStandIn.h"

#include <cstdio>

namespace tavikon {

// player-stand-in.js, compiled in by the build.
extern const char PlayerStandInSource[];

namespace {

// A JavaScript string literal for UTF-8 text: quotes, backslashes and
// control characters escaped, everything else as it is.
std::string JsString(const std::string& text) {
  std::string literal = "\"";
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

}  // namespace

std::string PlayerStandInScript(const std::string& programFolderUtf8) {
  // The file is one function expression; this calls it with the folder.
  return std::string(PlayerStandInSource) + "(" + JsString(programFolderUtf8) + ");\n";
}

void AddPlayerStandIn(WebKitWebView* view, const std::string& programFolderUtf8) {
  // The script checks the folder itself; the pattern keeps it off web pages
  // altogether.
  const char* const fileUrls[] = {"file:///*", nullptr};
  WebKitUserScript* script = webkit_user_script_new(
      PlayerStandInScript(programFolderUtf8).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, fileUrls, nullptr);
  webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(view), script);
  webkit_user_script_unref(script);
}

}  // namespace tavikon
