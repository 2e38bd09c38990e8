#include "gtk/PlayerStandIn.h"

#include "gtk/PageScript.h"

namespace tavikon {

// player-stand-in.js, compiled in by the build.
extern const char PlayerStandInSource[];

std::string PlayerStandInScript(const std::string& programFolderUtf8) {
  // The file is one function expression; this calls it.
  return std::string(PlayerStandInSource) + "(" + IsProgramPageExpression(programFolderUtf8) + ");\n";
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
