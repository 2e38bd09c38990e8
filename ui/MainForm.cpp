#include "ui/MainForm.h"

#include <charconv>

#include "cache/ListScan.h"
#include "pages/StartPage.h"
#include "platform/Gb18030.h"
#include "ui/logic/ForumAddress.h"

namespace tavikon {

TMainForm::TMainForm(TSharedState& state, const TMainFormControls& controls, std::string programFolderUtf8)
    : FState(state),
      FControls(controls),
      FProgramFolder(std::move(programFolderUtf8)),
      FActions(TPageActionsContext{
          FState, FControls.Weber, FControls.Title, FControls.MessageBox, FControls.Sound,
          FControls.SaveDialog1, FControls.ProgressBar1, WVFileCopy1,
          // The delete's result is not looked at: a failed delete leaves the
          // entry, which the rescan then shows again.
          [this](const std::string& sourceUrl) { IECache.DeleteEntry(sourceUrl); },
          [this] { RefreshList(); }, &FBrowserEntries}),
      FDispatcher(*this, FControls.Position, FControls.Weber),
      FSkinPress(FControls.Skin, *this),
      FTypeMenu(FControls.FilterControls, *this) {
  IECache.SetSearchPattern(spUrl);
  FBrowserEntries.SetCopyFolder([this] { return CopyFolder(); });
}

std::string TMainForm::CopyFolder() {
  // Beside the URL cache's own bodies on their way in; without a cache home
  // there is no such place.
  if (!FScratch) {
    const std::string cacheHome = UserFoldersFromEnvironment().CacheHome;
    if (cacheHome.empty()) return std::string();
    FScratch = std::make_unique<TScratchFolder>(cacheHome + "/tavikon");
  }
  return FScratch->Valid() ? FScratch->Path() : std::string();
}

void TMainForm::FormCreate() {
  FState.AppPath = Utf8ToGb18030(FProgramFolder);
  FState.ListPageText.clear();
  // The layout is 548 wide; the window takes the size of its skin.
  FControls.Window.SetSize(550, 400);
  FControls.Weber.Navigate("about:<html> <body bgcolor=\"Black\"> </body> </html>");
  RefreshList();
}

void TMainForm::RefreshList() {
  auto scan = [this] {
    const TFilterSettings filter = FControls.FilterControls.FilterSettings();
    TScanContext context{IECache, filter, FControls.Weber, FControls.Title, FState, &FBrowserEntries, FFollows};
    tavikon::RefreshList(context);
  };
  if (!FScanGate) return scan();
  FScanGate(scan);
}

void TMainForm::ShowKeptVideos() {
  const TFilterSettings filter = FControls.FilterControls.FilterSettings();
  if (!filter.TypeFilterOn || filter.AllTypes || filter.Extension == kAllVideoExtensions) return RefreshList();
  // As the menu's choice of every video type does: marks, extEdit, rescan.
  FTypeMenu.Click(TMenuItemId::DS9);
}

void TMainForm::WeberBeforeNavigate2(const std::string& urlUtf8, TNavigationOrigin origin, bool& cancel) {
  FDispatcher.WeberBeforeNavigate2(urlUtf8, origin, cancel);
}

void TMainForm::StopFollow(const std::string& id) {
  // The list writes ids as plain decimal numbers; anything else names no
  // follow.
  uint64_t number = 0;
  const auto [end, error] = std::from_chars(id.data(), id.data() + id.size(), number);
  if (!FFollows || id.empty() || error != std::errc() || end != id.data() + id.size()) return;
  if (FFollows->StopFollow(number)) RefreshList();
}

void TMainForm::OpenForum() {
  const std::string forum = ForumAddress();
  if (forum.empty()) return ShowStartPage(FState, FControls.Weber);
  FControls.Weber.Navigate(forum);
}

}  // namespace tavikon
