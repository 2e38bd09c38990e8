#pragma once
// A command target that records each command as "Name(argument)", for the
// tests of the dispatcher and of the window logic that starts commands.

#include <string>
#include <vector>

#include "pages/CommandTarget.h"
#include "platform/Error.h"

namespace tavikon {

class TRecordingCommandTarget : public ICommandTarget {
 public:
  std::vector<std::string> Calls;
  bool FailRefresh = false;  // RefreshList throws, as when Check.htm cannot be written

  void ShowPreview(const std::string& path) override { Calls.push_back("ShowPreview(" + path + ")"); }
  void Save(const std::string& path) override { Calls.push_back("Save(" + path + ")"); }
  void SaveAndDelete(const std::string& path) override { Calls.push_back("SaveAndDelete(" + path + ")"); }
  void Delete(const std::string& sourceUrl) override { Calls.push_back("Delete(" + sourceUrl + ")"); }
  void DeleteAll() override { Calls.push_back("DeleteAll()"); }
  void RefreshList() override {
    Calls.push_back("RefreshList()");
    if (FailRefresh) throw TError("Cannot create file /opt/tavikon/Check.htm.");
  }
  void PopupMenuAt(int x, int y) override {
    Calls.push_back("PopupMenuAt(" + std::to_string(x) + "," + std::to_string(y) + ")");
  }
  void OpenForum() override { Calls.push_back("OpenForum()"); }
  void StopFollow(const std::string& id) override { Calls.push_back("StopFollow(" + id + ")"); }
};

}  // namespace tavikon
