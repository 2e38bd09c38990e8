#include "ui/MainForm.h"

#include "cache/ListScan.h"
#include "platform/Gbk.h"

namespace tavikon {

TMainForm::TMainForm(TSharedState& state, IBrowser& weber, ITitle& title, IWindow& window,
                     std::string programFolderUtf8)
    : FState(state), FWeber(weber), FTitle(title), FWindow(window), FProgramFolder(std::move(programFolderUtf8)) {
  IECache.SetSearchPattern(spUrl);
}

void TMainForm::FormCreate() {
  FState.AppPath = Utf8ToGbk(FProgramFolder);
  FState.ListPageText.clear();
  // The layout is 548 wide; the window takes the size of its skin.
  FWindow.SetSize(550, 400);
  FWeber.Navigate("about:<html> <body bgcolor=\"Black\"> </body> </html>");
  RefreshList();
}

void TMainForm::RefreshList() {
  TScanContext context{IECache, Filter, FWeber, FTitle, FState};
  tavikon::RefreshList(context);
}

void TMainForm::WeberBeforeNavigate2(const std::string&, TNavigationOrigin, bool&) {}

}  // namespace tavikon
