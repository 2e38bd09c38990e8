#pragma once
// A program folder for page tests, with a list page made by the list page's
// own writer, and the files the pages write.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cache/BrowserEntries.h"
#include "cache/ListPage.h"
#include "cache/PageFile.h"
#include "cache/SharedState.h"
#include "platform/Gb18030.h"

namespace tavikon {

// One listed entry: local path and source URL, both GB18030.
struct TListed {
  std::string Path;
  std::string Url;
};

class TProgramFolder {
 public:
  TProgramFolder() {
    char pattern[] = "/tmp/pages_tests.XXXXXX";
    FRoot = mkdtemp(pattern);
    // A blank and Chinese characters in the program folder's name.
    Folder = FRoot / "程序 目录";
    std::filesystem::create_directory(Folder);
    State.AppPath = Utf8ToGb18030(Folder.string()) + "/";
  }
  ~TProgramFolder() { std::filesystem::remove_all(FRoot); }

  // Makes ListPageText the list page of these entries, as a scan leaves it,
  // followed by the other browsers' media that `browsers` lists.
  void List(const std::vector<TListed>& entries, const TBrowserEntries* browsers = nullptr) {
    std::string page;
    AppendPageHead(page);
    for (const TListed& listed : entries) {
      TEntryInfo entry;
      entry.LocalFileName = listed.Path;
      entry.SourceUrlName = listed.Url;
      entry.Size = 1500;
      AppendEntryBlock(page, entry);
    }
    const size_t browserEntries = browsers ? browsers->Listed().size() : 0;
    for (size_t i = 0; i < browserEntries; ++i) {
      const TListedBrowserEntry& entry = browsers->Listed()[i];
      AppendEntryBlock(page, entry.Info, entry.Token, entry.Token);
    }
    AppendPageTail(page, entries.size() + browserEntries > 0);
    State.ListPageText = SplitPageText(page);
  }

  std::string ListText() const { return JoinPageLines(State.ListPageText); }

  // A file of the program folder, or any other path, as bytes.
  static std::string Read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }
  std::string ReadPage(const std::string& name) const { return Read(Folder / name); }

  // The folder's address as the browser is given it (UTF-8).
  std::string Address(const std::string& name) const { return (Folder / name).string(); }

  std::filesystem::path Folder;
  TSharedState State;

 private:
  std::filesystem::path FRoot;
};

}  // namespace tavikon
