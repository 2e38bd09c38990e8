#pragma once
// The main window's logic, apart from GTK: what it owns (the cache
// enumerator IECache, the scan's filter settings), its creation handler and
// the scan it runs, and the hook every navigation of Weber passes.

#include <string>

#include "cache/IECache.h"
#include "cache/ScanFilter.h"
#include "cache/SharedState.h"
#include "platform/Browser.h"
#include "platform/Shell.h"
#include "platform/Window.h"

namespace tavikon {

class TMainForm {
 public:
  // The window's parts on screen come from the GTK layer (or a test);
  // programFolderUtf8 is the folder of the running program, ending in "/".
  TMainForm(TSharedState& state, IBrowser& weber, ITitle& title, IWindow& window,
            std::string programFolderUtf8);

  // The creation handler: sets AppPath, empties ListPageText, sizes the
  // window, shows the blank black page and runs the first scan. It handles
  // no error itself: one that escapes is the caller's to show, and then the
  // browser stays on the black page with ListPageText empty.
  void FormCreate();
  // Scans the cache and shows the list page. Throws TError as the scan does.
  void RefreshList();
  // Every navigation of Weber passes here before it starts. For now every
  // one goes on; the command links are decided here later.
  void WeberBeforeNavigate2(const std::string& urlUtf8, TNavigationOrigin origin, bool& cancel);

  // The enumerator: URL entries of the default kinds.
  TIECache IECache;
  // The scan's filter settings, as the program starts.
  TFilterSettings Filter;

 private:
  TSharedState& FState;
  IBrowser& FWeber;
  ITitle& FTitle;
  IWindow& FWindow;
  std::string FProgramFolder;
};

}  // namespace tavikon
