/*
 * Stands in for the program's commands: an overridden method appends its bare name to one list and
 * does nothing else, so a test can compare which commands ran and in what order. Arguments are
 * dropped, so two calls of the same command look alike.
 */
#pragma once
// A command target that records what ran, for the window logic's tests.

#include <string>
#include <vector>

#include "pages/CommandTarget.h"

namespace tavikon {

class TRecordingCommands : public ICommandTarget {
 public:
  std::vector<std::string> Calls;

  void ShowPreview(const std::string&) override { Calls.push_back("ShowPreview"); }
  void Save(const std::string&) override { Calls.push_back("Save"); }
  void SaveAndDelete(const std::string&) override { Calls.push_back("SaveAndDelete"); }
  void Delete(const std::string&) override { Calls.push_back("Delete"); }
  void DeleteAll() override { Calls.push_back("DeleteAll"); }
  void RefreshList() override { Calls.push_back("RefreshList"); }
  void PopupMenuAt(int, int) override { Calls.push_back("PopupMenuAt"); }
  void OpenForum() override { Calls.push_back("OpenForum"); }
};

}  // namespace tavikon
