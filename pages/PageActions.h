#pragma once
// The commands of the pages that act on found files: preview, save a copy,
// save a copy and then delete the file's cache entry, delete one entry,
// delete every listed entry. The main window owns one TPageActions and hands
// it the prv, sav, sad, del and dal links, one call each.
//
// A save asks for a target, starts the chunked copy and returns at once; the
// copy's events complete it on the user-interface thread.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cache/BrowserEntries.h"
#include "cache/SharedState.h"
#include "copy/FileCopy.h"
#include "platform/Browser.h"
#include "platform/SaveDialog.h"
#include "platform/Shell.h"
#include "platform/Sound.h"

namespace tavikon {

enum TFileAction : int32_t { faSave = 0, faSaveAndDelete = 1, faDelete = 2, faDeleteAll = 3 };

// What the actions work with; the main window owns all of it.
struct TPageActionsContext {
  TSharedState& State;
  IBrowser& Browser;
  ITitle& Title;
  IMessageBox& MessageBox;
  ISound& Sound;
  ISaveDialog& SaveDialog;
  IProgressBar& ProgressBar;
  // The copy of every save. Its progress, finish and error events belong to
  // the actions from construction on; it must outlive them.
  TWVFileCopy& FileCopy;
  // Deletes the cache entry of a source URL (GB18030). Failures are not looked
  // at: the entry then shows up again in the rescanned list.
  std::function<void(const std::string& sourceUrl)> DeleteEntry;
  // The scan, which writes and shows the list page anew. May throw TError.
  std::function<void()> RefreshList;
  // The media of the other browsers' caches that the last scan listed: the
  // link arguments it handed out name them instead of cache files. None
  // when null.
  TBrowserEntries* BrowserEntries = nullptr;
};

class TPageActions {
 public:
  explicit TPageActions(const TPageActionsContext& context);
  ~TPageActions();
  TPageActions(const TPageActions&) = delete;
  TPageActions& operator=(const TPageActions&) = delete;

  // The link commands, with the decoded GB18030 argument. Each may throw TError
  // (a page that cannot be written, a source that cannot be opened); the
  // user then sees its text.
  void ShowPreview(const std::string& path);
  void Save(const std::string& path) { PerformAction(path, faSave); }
  void SaveAndDelete(const std::string& path) { PerformAction(path, faSaveAndDelete); }
  // Asks first; deletes only on Yes.
  void Delete(const std::string& sourceUrl);
  void DeleteAll();

  // Shows the processing page, then runs the action. A save while another
  // save's copy runs is refused with a message, and the running copy goes
  // on untouched.
  void PerformAction(const std::string& argument, TFileAction kind);

  // The copy's events.
  void WVFileCopy1CopyProgress(uint32_t totalFileSize, uint32_t totalBytesTransferred, uint8_t rate);
  void WVFileCopy1Finish();
  // A failed copy: the user sees the system's text and the title "保存失败",
  // the partial target is removed, and a save-and-delete deletes nothing.
  void WVFileCopy1Error(const std::string& msg, uint32_t code);

 private:
  void SaveFile(const std::string& path, TFileAction kind);
  void DeleteEntry(const std::string& sourceUrl);
  void DeleteListedEntries();
  // Deletes the entries that the arguments name, a browser's by removing its
  // files; nothing at all while a browser whose entry is among them runs,
  // and the user is asked to close it.
  void DeleteEntries(const std::vector<std::string>& arguments);
  // The other browser's entry that a link argument names; nullptr for a
  // cache file or source URL.
  const TListedBrowserEntry* BrowserEntry(const std::string& argument) const;
  bool AskBeforeDeleting(const std::string& questionGb18030);

  TPageActionsContext FContext;
  // A save's copy runs; set until its finish or its failure.
  bool FCopying = false;
  // Inside the copy's Start, where a failure may come before the target
  // was created.
  bool FStarting = false;
  // The source is too large for the bar's figures: it pulses instead.
  bool FPulsing = false;
  uint32_t FLastPulseStep = 0;
};

}  // namespace tavikon
