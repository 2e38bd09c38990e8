#include "pages/PageActions.h"

#include <algorithm>
#include <cerrno>
#include <limits>

#include "cache/PageFile.h"
#include "cache/PathParts.h"
#include "pages/FileSizeOf.h"
#include "pages/ListPageLinks.h"
#include "pages/PreviewPage.h"
#include "pages/ProcessingPage.h"
#include "pages/SaveProposal.h"
#include "platform/FileStatus.h"
#include "platform/Files.h"
#include "platform/Gb18030.h"

namespace tavikon {
namespace {

// While the bar pulses, it moves once for every this many bytes copied, not
// once per 1024-byte chunk, which would make it a blur.
constexpr uint32_t kPulseBytes = 1u << 20;

std::string WithoutLineBreak(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

}  // namespace

TPageActions::TPageActions(const TPageActionsContext& context) : FContext(context) {
  TWVFileCopy& copy = FContext.FileCopy;
  copy.OnCopyProgress() = [this](TWVFileCopy&, uint32_t total, uint32_t transferred, uint8_t rate) {
    WVFileCopy1CopyProgress(total, transferred, rate);
  };
  copy.OnFinish() = [this](TWVFileCopy&) { WVFileCopy1Finish(); };
  copy.OnError() = [this](TWVFileCopy&, const std::string& msg, uint32_t code) { WVFileCopy1Error(msg, code); };
}

TPageActions::~TPageActions() {
  TWVFileCopy& copy = FContext.FileCopy;
  copy.OnCopyProgress() = nullptr;
  copy.OnFinish() = nullptr;
  copy.OnError() = nullptr;
}

const TListedBrowserEntry* TPageActions::BrowserEntry(const std::string& argument) const {
  return FContext.BrowserEntries ? FContext.BrowserEntries->Find(argument) : nullptr;
}

void TPageActions::ShowPreview(const std::string& path) {
  // Another browser's body is played from a copy, which the page names.
  if (const TListedBrowserEntry* entry = BrowserEntry(path))
    return tavikon::ShowPreview(FContext.State, FContext.Browser, path, FContext.BrowserEntries->BodyFile(*entry),
                                TPreviewPlayers::WithWebMedia);
  tavikon::ShowPreview(FContext.State, FContext.Browser, path);
}

void TPageActions::Delete(const std::string& sourceUrl) {
  // The "?" is the one-byte one.
  if (AskBeforeDeleting(Gb18030("确认要删除") + std::string(FileNamePart(sourceUrl)) + Gb18030("吗?")))
    PerformAction(sourceUrl, faDelete);
}

void TPageActions::DeleteAll() {
  if (AskBeforeDeleting(Gb18030("确认要删除全部视频吗?"))) PerformAction(std::string(), faDeleteAll);
}

bool TPageActions::AskBeforeDeleting(const std::string& questionGb18030) {
  return FContext.MessageBox.AskYesNo("删除前询问", Gb18030ToUtf8(questionGb18030)) == TAnswer::Yes;
}

void TPageActions::PerformAction(const std::string& argument, TFileAction kind) {
  const bool save = kind == faSave || kind == faSaveAndDelete;
  if (save && FCopying) {
    // The copy runs one file at a time, and a second save would empty the
    // pending delete of a running save-and-delete.
    FContext.MessageBox.ShowMessage("正在保存另一个文件，请等它完成后再保存。");
    return;
  }
  ShowProcessingPage(FContext.State, FContext.Browser, argument);
  switch (kind) {
    case faSave:
    case faSaveAndDelete: return SaveFile(argument, kind);
    case faDelete: return DeleteEntry(argument);
    case faDeleteAll: return DeleteListedEntries();
  }
}

void TPageActions::SaveFile(const std::string& path, TFileAction kind) {
  TSharedState& state = FContext.State;
  state.PendingDeleteFile.clear();

  const TSaveProposal proposal = ProposeSaveName(path);
  ISaveDialog& dialog = FContext.SaveDialog;
  dialog.SetFileName(Gb18030ToUtf8(proposal.FileName));
  dialog.SetFilter(Gb18030ToUtf8(proposal.Filter));
  dialog.SetDefaultExt(Gb18030ToUtf8(proposal.DefaultExt));
  dialog.SetFilterIndex(0);
  if (!dialog.Execute()) return FContext.Browser.GoBack();

  const std::string target = Utf8ToGb18030(dialog.FileName());
  if (FileExists(target)) {
    // The browser stays on the processing page, whose notice tells the user
    // how to get back to the list.
    FContext.Sound.Beep();
    FContext.MessageBox.ShowMessage("文件已存在，请更换文件名重新保存！");
    return;
  }
  // Another browser's body is saved from a copy of its own, as any cache
  // file; a failure to make it leaves the processing page, as above.
  const TListedBrowserEntry* browserEntry = BrowserEntry(path);
  const std::string source = browserEntry ? FContext.BrowserEntries->BodyFile(*browserEntry) : path;
  FContext.Browser.GoBack();
  if (kind == faSaveAndDelete) state.PendingDeleteFile = path;

  TWVFileCopy& copy = FContext.FileCopy;
  copy.SetExistingFile(source);
  copy.SetNewFile(target);
  // The copy's progress figures are 32-bit and stop meaning anything at
  // 4 GiB; every source that a signed 32-bit figure cannot hold makes the
  // bar pulse instead, so the bar never shows a wrong amount.
  const int64_t size = FileSizeOf(source);
  FPulsing = size > std::numeric_limits<int32_t>::max();
  FLastPulseStep = std::numeric_limits<uint32_t>::max();
  if (!FPulsing) FContext.ProgressBar.SetRange(0, size);
  FContext.Title.SetTitle("正在保存");

  FCopying = true;
  FStarting = true;
  try {
    copy.Start();
  } catch (...) {
    // Only a failing event handler gets here; later saves must not be
    // refused for a copy that never ran.
    FStarting = false;
    FCopying = false;
    throw;
  }
  FStarting = false;
}

void TPageActions::DeleteEntry(const std::string& sourceUrl) {
  FContext.State.PendingDeleteFile.clear();
  DeleteEntries({sourceUrl});
  FContext.RefreshList();
}

void TPageActions::DeleteListedEntries() {
  // The entries of the last list page, in page order, each once.
  DeleteEntries(ListedSourceUrls(FContext.State.ListPageText));
  FContext.RefreshList();
}

void TPageActions::DeleteEntries(const std::vector<std::string>& arguments) {
  // A running browser may hold the files open or write them again: every
  // browser among the entries must be closed before anything goes.
  std::vector<std::string> running;
  for (const std::string& argument : arguments) {
    const TListedBrowserEntry* entry = BrowserEntry(argument);
    if (entry == nullptr) continue;
    const TBrowserCacheFolder& folder = FContext.BrowserEntries->FolderOf(*entry);
    if (BrowserRunning(folder) && std::find(running.begin(), running.end(), folder.BrowserName) == running.end())
      running.push_back(folder.BrowserName);
  }
  if (!running.empty()) {
    std::string names;
    for (const std::string& name : running) names += (names.empty() ? "" : "、") + name;
    FContext.MessageBox.ShowMessage("请先关闭" + names + "浏览器。");
    return;
  }
  for (const std::string& argument : arguments) {
    if (const TListedBrowserEntry* entry = BrowserEntry(argument)) {
      FContext.BrowserEntries->Remove(*entry);
    } else {
      FContext.DeleteEntry(argument);
    }
  }
}

void TPageActions::WVFileCopy1CopyProgress(uint32_t /*totalFileSize*/, uint32_t totalBytesTransferred,
                                           uint8_t /*rate*/) {
  // The bar's maximum is the size taken when the save started.
  if (!FPulsing) return FContext.ProgressBar.SetPosition(totalBytesTransferred);
  const uint32_t step = totalBytesTransferred / kPulseBytes;
  if (step == FLastPulseStep) return;
  FLastPulseStep = step;
  FContext.ProgressBar.Pulse();
}

void TPageActions::WVFileCopy1Finish() {
  FCopying = false;
  FContext.Sound.Beep();
  FContext.Title.SetTitle("保存完毕");
  TSharedState& state = FContext.State;
  if (!state.PendingDeleteFile.empty()) {
    // The delete link between the saved file's save link and its label is
    // that very entry's, however many entries come before it.
    if (auto url = SourceUrlOfSavedFile(state.ListPageText, state.PendingDeleteFile))
      return PerformAction(*url, faDelete);
    // The list was rebuilt without the file meanwhile: nothing is deleted,
    // and the save ends as a plain one.
    state.PendingDeleteFile.clear();
  }
  FContext.Browser.GoBack();
}

void TPageActions::WVFileCopy1Error(const std::string& msg, uint32_t code) {
  const std::string target = FContext.FileCopy.NewFile();
  const bool duringStart = FStarting;
  FCopying = false;
  // Back to idle at once: a start that failed once both files were open
  // keeps them open, and the copy would then refuse every later save's names.
  FContext.FileCopy.Stop();
  // A copy that ran wrote into a target it created itself. A failed start
  // created one only when it failed after opening both files, and then left
  // it empty; a name that was taken meanwhile (EEXIST) is someone else's.
  if (!duringStart || (code != EEXIST && IsEmptyFile(target))) DeleteFileA(target);
  FContext.State.PendingDeleteFile.clear();
  FContext.Title.SetTitle("保存失败");
  FContext.MessageBox.ShowError(Gb18030ToUtf8(WithoutLineBreak(msg)));
}

}  // namespace tavikon
