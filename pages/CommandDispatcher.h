#pragma once
// The browser's before-navigate handler: recognises the command links of the
// pages, carries them out and stops the browser from following them. Every
// other address is left to the browser.

#include <string>

#include "pages/CommandTarget.h"
#include "platform/Browser.h"

namespace tavikon {

class TCommandDispatcher {
 public:
  // `browser` is the control whose navigations this handles; its height
  // places the popup menu of "fit://".
  TCommandDispatcher(ICommandTarget& target, const IWindowPosition& window, const IBrowser& browser);

  // A TBeforeNavigateHandler. Sets `cancel` for every command link, whether
  // or not the command ran; never touches it for other addresses. A command
  // link from a page that is not one of the program's own is ignored, so a
  // web page cannot start saves or deletes. An error thrown by a command
  // propagates and leaves `cancel` unset.
  void WeberBeforeNavigate2(const std::string& urlUtf8, TNavigationOrigin origin, bool& cancel);

 private:
  ICommandTarget& FTarget;
  const IWindowPosition& FWindow;
  const IBrowser& FBrowser;
};

}  // namespace tavikon
