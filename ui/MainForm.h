#pragma once
// The main window's logic, apart from GTK: what it owns (the cache
// enumerator IECache, the file copy WVFileCopy1, the page actions), its
// creation handler and the scan, the hook every navigation of Weber passes,
// and the handlers of the skin and its popup menu. It is the target of the
// command links.

#include <functional>
#include <memory>
#include <string>

#include "cache/BrowserEntries.h"
#include "cache/FollowList.h"
#include "cache/IECache.h"
#include "capture/ScratchFolder.h"
#include "cache/SharedState.h"
#include "copy/FileCopy.h"
#include "pages/CommandDispatcher.h"
#include "pages/CommandTarget.h"
#include "pages/PageActions.h"
#include "platform/Browser.h"
#include "platform/SaveDialog.h"
#include "platform/Shell.h"
#include "platform/Sound.h"
#include "platform/Window.h"
#include "ui/logic/FilterControls.h"
#include "ui/logic/SkinPress.h"
#include "ui/logic/SkinWindow.h"
#include "ui/logic/TypeMenu.h"

namespace tavikon {

// The window's parts on screen, from the GTK layer or a test. They must
// outlive the form.
struct TMainFormControls {
  IBrowser& Weber;
  ITitle& Title;
  IMessageBox& MessageBox;
  IProgressBar& ProgressBar1;
  ISaveDialog& SaveDialog1;
  ISound& Sound;
  IWindow& Window;
  IWindowPosition& Position;
  ISkinWindow& Skin;
  IFilterControls& FilterControls;
};

class TMainForm : public ICommandTarget {
 public:
  // programFolderUtf8 is the folder of the running program, ending in "/".
  TMainForm(TSharedState& state, const TMainFormControls& controls, std::string programFolderUtf8);

  // The creation handler: sets AppPath, empties ListPageText, sizes the
  // window, shows the blank black page and runs the first scan. It handles
  // no error itself: one that escapes is the caller's to show, and then the
  // browser stays on the black page with ListPageText empty.
  void FormCreate();

  // Every navigation of Weber passes here before it starts: command links
  // are carried out (from the program's own pages and the program itself
  // only) and cancelled; everything else goes on.
  void WeberBeforeNavigate2(const std::string& urlUtf8, TNavigationOrigin origin, bool& cancel);

  // A button went down or up on the skin, at client pixels.
  void Image1MouseDown(TMouseButton button, int x, int y) { FSkinPress.Image1MouseDown(button, x, y); }
  void Image1MouseUp(TMouseButton button) { FSkinPress.Image1MouseUp(button); }
  // An item of the popup menu was chosen: N1Click, DS1Click to DS9Click.
  void MenuItemClick(TMenuItemId id) { FTypeMenu.Click(id); }

  // The commands of the links, the hot spots and the menu. Each may throw
  // TError; the caller shows its text.
  void ShowPreview(const std::string& path) override { FActions.ShowPreview(path); }
  void Save(const std::string& path) override { FActions.Save(path); }
  void SaveAndDelete(const std::string& path) override { FActions.SaveAndDelete(path); }
  void Delete(const std::string& sourceUrl) override { FActions.Delete(sourceUrl); }
  void DeleteAll() override { FActions.DeleteAll(); }
  // Scans the cache with the settings the filter controls hold and shows
  // the list page; through the gate, when one is set.
  void RefreshList() override;
  // A notice of a kept video was clicked: the list it brings up holds every
  // video type, so the one announced is on it whatever type was chosen
  // before (a choice that lists every video already stays as it is).
  void ShowKeptVideos();
  // What a scan waits for first (the streams of the page on show being
  // committed to the cache): the gate calls scan when they are.
  using TScanGate = std::function<void(std::function<void()> scan)>;
  void SetScanGate(TScanGate gate) { FScanGate = std::move(gate); }
  void PopupMenuAt(int x, int y) override { FControls.Skin.PopupMenuAt(x, y); }
  // Weber opens the forum page, or the start page when no forum is
  // configured.
  void OpenForum() override;
  // Stops the follow the list names by id, then shows the list again
  // without it; an id that names none (of an earlier list, or no number)
  // does nothing.
  void StopFollow(const std::string& id) override;
  // The videos fetched from manifests, which the list shows above its
  // entries; none until set. It must outlive the form.
  void SetFollowList(IFollowList* follows) { FFollows = follows; }

  // The enumerator: URL entries of the default kinds.
  TIECache IECache;
  // The copy of every save.
  TWVFileCopy WVFileCopy1;

 private:
  // The folder that other browsers' bodies are copied into, made when the
  // first is; it goes, with the copies, when the program ends.
  std::string CopyFolder();
  TSharedState& FState;
  TMainFormControls FControls;
  std::string FProgramFolder;
  std::unique_ptr<TScratchFolder> FScratch;
  // The media of the other browsers' caches, listed after the URL cache's.
  TBrowserEntries FBrowserEntries;
  TPageActions FActions;
  TCommandDispatcher FDispatcher;
  TSkinPress FSkinPress;
  TTypeMenu FTypeMenu;
  TScanGate FScanGate;
  IFollowList* FFollows = nullptr;
};

}  // namespace tavikon
