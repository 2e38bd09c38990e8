#pragma once
// The window services the pages use, in one recording fake: every call goes
// into one log, in order, so a test sees the whole sequence a user would.

#include <string>
#include <vector>

#include "platform/Browser.h"
#include "platform/SaveDialog.h"
#include "platform/Shell.h"
#include "platform/Sound.h"

namespace tavikon {

class TRecordingWindow : public IBrowser,
                         public ITitle,
                         public IMessageBox,
                         public ISound,
                         public ISaveDialog,
                         public IProgressBar {
 public:
  std::vector<std::string> Log;
  // What the user does in the save dialog: the full path typed (UTF-8), or
  // empty to cancel.
  std::string ChosenFile;
  TAnswer Answer = TAnswer::Yes;
  // What the dialog was set up with.
  std::string ProposedName, Filter, DefaultExt;
  int FilterIndex = -1;

  void Navigate(const std::string& addressUtf8) override { Log.push_back("Navigate " + addressUtf8); }
  void GoBack() override { Log.push_back("GoBack"); }
  int Height() const override { return 301; }

  void SetTitle(const std::string& textUtf8) override { Log.push_back("Title " + textUtf8); }

  void ShowError(const std::string& textUtf8) override { Log.push_back("Error " + textUtf8); }
  void ShowMessage(const std::string& textUtf8) override { Log.push_back("Message " + textUtf8); }
  TAnswer AskYesNo(const std::string& captionUtf8, const std::string& textUtf8) override {
    Log.push_back("Ask " + captionUtf8 + ": " + textUtf8);
    return Answer;
  }

  void Beep() override { Log.push_back("Beep"); }

  void SetFileName(const std::string& fileNameUtf8) override { ProposedName = fileNameUtf8; }
  std::string FileName() const override { return ChosenFile; }
  void SetFilter(const std::string& filterUtf8) override { Filter = filterUtf8; }
  void SetDefaultExt(const std::string& extensionUtf8) override { DefaultExt = extensionUtf8; }
  void SetFilterIndex(int index) override { FilterIndex = index; }
  bool Execute() override {
    Log.push_back("SaveDialog " + ProposedName);
    return !ChosenFile.empty();
  }

  void SetRange(int64_t min, int64_t max) override {
    Log.push_back("Range " + std::to_string(min) + ".." + std::to_string(max));
  }
  void SetPosition(int64_t position) override { Log.push_back("Position " + std::to_string(position)); }
  void Pulse() override { Log.push_back("Pulse"); }
};

}  // namespace tavikon
