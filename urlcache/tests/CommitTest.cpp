// Containers the library writes read back the same in msiecfexport, an
// independent reader of the format.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <set>

#include "Files.h"
#include "Msiecf.h"
#include "TempFolder.h"
#include "Workout.h"

namespace tavikon::urlcache::testing {
namespace {

namespace fs = std::filesystem;

struct TCommitCase {
  const char* Url;
  const char* Extension;  // as passed to the commit, may be null
  bool WithFile;
  const char* FileNamePattern;  // regex for the cached file's name
};

const TCommitCase CommitCases[] = {
    {"http://v.example.com/flv/clip.flv?start=0&sig=9f8e7d", nullptr, true, R"(clip\[1\]\.flv)"},
    {"http://v.example.com/get_video?video_id=abc&t=%E4%B8%AD%E6%96%87", "flv", true, R"(get_video\[1\]\.flv)"},
    {"http://www.example.com/", nullptr, true, R"([A-Z0-9]{8}\[1\])"},
    {"http://example.com/a/b/noext/", nullptr, true, R"(noext\[1\])"},
    {"http://example.com/x/we<ird>:name.mp3#frag", nullptr, true, R"(we_ird__name\[1\]\.mp3)"},
    // A stream recorded on a page: named after what follows the mark.
    {"http://example.com/watch?v=1#tavikon-recording/Clip%20v1.2%2Fend.mp4", "mp4", true,
     R"(Clip v1\.2_end\[1\]\.mp4)"},
    {"Visited: me@http://example.com/page.html", nullptr, false, ""},
};

class CommitTest : public ::testing::Test {
 protected:
  void SetUp() override { setenv("TAVIKON_URLCACHE", FContainer.Path().c_str(), 1); }

  // Commits url with a file of the given contents (or none).
  void Commit(const std::string& url, const char* extension, const std::string* contents,
              const std::string& header = "HTTP/1.1 200 OK\r\nContent-Type: video/x-flv\r\n\r\n") {
    std::string source = FSources / ("source" + std::to_string(FSourceCount++));
    if (contents) WriteFile(source, *contents);
    ASSERT_TRUE(CommitUrlCacheEntryA(url.c_str(), contents ? source.c_str() : nullptr, MakeFileTime(SomeExpireTime),
                                     MakeFileTime(SomeModifiedTime), 0, header.data(), DWORD(header.size()),
                                     extension, nullptr))
        << url << ": " << GetLastError();
  }

  TTempFolder FContainer;
  TTempFolder FSources;
  int FSourceCount = 0;
};

TEST_F(CommitTest, MsiecfexportReadsWhatWasCommitted) {
  std::map<std::string, std::string> contents;
  for (const auto& c : CommitCases) {
    contents[c.Url] = std::string(c.Url) + " cached body";
    Commit(c.Url, c.Extension, c.WithFile ? &contents[c.Url] : nullptr);
  }
  auto listed = ListEntries(nullptr, 0);
  TExport exported = RunMsiecfExport(FContainer / "index.dat");
  ASSERT_EQ(exported.ExitCode, 0) << exported.Output;
  ASSERT_EQ(listed.size(), std::size(CommitCases));
  ASSERT_EQ(exported.Records.size(), std::size(CommitCases));
  for (const auto& c : CommitCases) {
    SCOPED_TRACE(c.Url);
    auto ours = std::find_if(listed.begin(), listed.end(), [&](const TListedEntry& e) { return e.Url == c.Url; });
    auto theirs = std::find_if(exported.Records.begin(), exported.Records.end(),
                               [&](const TExportedRecord& r) { return r.Location == c.Url; });
    ASSERT_NE(ours, listed.end());
    ASSERT_NE(theirs, exported.Records.end());
    EXPECT_EQ(theirs->Type, "URL");
    EXPECT_EQ(FormatFileTime(ours->LastAccess, true), theirs->PrimaryTime);
    EXPECT_EQ(theirs->SecondaryTime, FormatFileTime(SomeModifiedTime, true));
    EXPECT_EQ(theirs->ExpirationTime, FormatFileTime(SomeExpireTime, false));
    EXPECT_EQ(FormatFileTime(ours->LastSync, false), theirs->LastCheckedTime);
    EXPECT_EQ(ours->HeaderInfo, "HTTP/1.1 200 OK\r\nContent-Type: video/x-flv\r\n\r\n");
    if (!c.WithFile) {
      EXPECT_EQ(ours->LocalFileName, "");
      EXPECT_EQ(theirs->FileName, "");
      EXPECT_EQ(ours->Type, DWORD(URLHISTORY_CACHE_ENTRY));
      continue;
    }
    EXPECT_EQ(ours->Type, DWORD(NORMAL_CACHE_ENTRY));
    EXPECT_TRUE(std::regex_match(theirs->FileName, std::regex(c.FileNamePattern))) << theirs->FileName;
    EXPECT_EQ(ours->LocalFileName, FContainer / (theirs->FolderName + "/" + theirs->FileName));
    EXPECT_EQ(ReadFile(ours->LocalFileName), contents[c.Url]);
    EXPECT_EQ(ours->Size, contents[c.Url].size());
    EXPECT_EQ(ours->Extension, c.Extension ? c.Extension : "");
  }
}

std::string Repeat(const std::string& text, int times) {
  std::string repeated;
  while (times-- > 0) repeated += text;
  return repeated;
}

struct TNameCase {
  std::string Url;
  std::string FileName;  // on disk, UTF-8
};

const TNameCase NameCases[] = {
    {"http://v.example.com/v/%E8%A7%86%E9%A2%91.flv?k=1", "视频[1].flv"},
    {"http://v.example.com/v/\xCA\xD3\xC6\xB5.flv", "视频[1].flv"},  // the code page's bytes as they are
    {"http://v.example.com/v/%F0%9F%98%80%E4%B6%B5.flv", "😀䶵[1].flv"},  // beyond GBK: four bytes in GB18030
    {"http://v.example.com/v/a%2F..%2F..%2Fescape.flv", "a_.._.._escape[1].flv"},
    {"http://v.example.com/v/..\\..\\win.ini", ".._.._win[1].ini"},
    {"http://v.example.com/v/%2E%2E", ".[1]"},
    {"http://v.example.com/v/x%00y%0A%7C%3F%22.txt", "x_y____[1].txt"},
    {"http://v.example.com/v/%FF%FEbad%E8%A7.flv", "__bad__[1].flv"},
    {"http://v.example.com/v/100%25%zz.mp4", "100%%zz[1].mp4"},
    // Cut to 96 bytes, at a character's end.
    {"http://v.example.com/v/" + Repeat("%E8%A7%86", 40) + ".flv", Repeat("视", 32) + "[1].flv"},
};

TEST_F(CommitTest, NamesTheCachedFileAfterTheDecodedLastSegmentInsideItsFolder) {
  for (const auto& c : NameCases) {
    SCOPED_TRACE(c.Url);
    std::string body = "body of " + c.Url;
    Commit(c.Url, nullptr, &body);
    auto listed = ListEntries(nullptr, 0);
    auto entry = std::find_if(listed.begin(), listed.end(), [&](const TListedEntry& e) { return e.Url == c.Url; });
    ASSERT_NE(entry, listed.end());
    // The folder part of the listed path is ASCII; the file is found on disk
    // under its UTF-8 name, holding what was committed.
    fs::path folder = fs::path(entry->LocalFileName).parent_path();
    EXPECT_EQ(folder.parent_path(), fs::path(FContainer.Path()));
    EXPECT_EQ(ReadFile(folder / c.FileName), body);
    EXPECT_TRUE(DeleteUrlCacheEntryA(c.Url.c_str()));
    EXPECT_FALSE(fs::exists(folder / c.FileName));
  }
  // The index keeps the name in the code page.
  std::string body = "x";
  Commit(NameCases[0].Url, nullptr, &body);
  EXPECT_TRUE(ListEntries(nullptr, 0).at(0).LocalFileName.ends_with("/\xCA\xD3\xC6\xB5[1].flv"));
}

TEST_F(CommitTest, SameNameTakesTheNextNumberInItsFolder) {
  // One folder only would be needed to see the numbers rise; with four the
  // names spread, so count per folder.
  std::string body = "x";
  for (int i = 0; i < 12; ++i) Commit("http://v.example.com/clip.flv?part=" + std::to_string(i), nullptr, &body);
  std::map<std::string, std::set<std::string>> namesByFolder;
  for (const auto& e : ListEntries(nullptr, 0)) {
    fs::path path(e.LocalFileName);
    namesByFolder[path.parent_path().string()].insert(path.filename().string());
  }
  for (const auto& [folder, names] : namesByFolder) {
    std::set<std::string> expected;
    for (size_t n = 1; n <= names.size(); ++n) expected.insert("clip[" + std::to_string(n) + "].flv");
    EXPECT_EQ(names, expected) << folder;
  }
}

TEST_F(CommitTest, ReplacingAnEntryReplacesItsFile) {
  const std::string versions[] = {"first", "second version", "third"};
  for (const auto& body : versions) Commit("http://v.example.com/clip.flv", nullptr, &body);
  auto listed = ListEntries(nullptr, 0);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(ReadFile(listed[0].LocalFileName), versions[2]);
  EXPECT_EQ(RunMsiecfExport(FContainer / "index.dat").Records.size(), 1u);
  // Only the last file is left in the cache folders.
  std::vector<std::string> files;
  for (const auto& f : fs::recursive_directory_iterator(FContainer.Path()))
    if (f.is_regular_file() && f.path().filename() != "index.dat") files.push_back(f.path().string());
  EXPECT_EQ(files, std::vector<std::string>{listed[0].LocalFileName});
}

TEST_F(CommitTest, GrowsTheFileTheHashChainAndTheCacheFolders) {
  // Enough entries to outgrow the first size of the file several times, to
  // overflow every bucket of the first hash table, and to fill the first
  // four cache folders (1024 files each) so a fifth is made.
  constexpr int Count = 4200;
  std::string body = "b";
  for (int i = 0; i < Count; ++i)
    Commit("http://img" + std::to_string(i % 7) + ".example.com/p/" + std::to_string(i) + ".jpg?s=1", nullptr, &body,
           "HTTP/1.1 200 OK\r\n\r\n");
  auto listed = ListEntries(nullptr, 0);
  EXPECT_EQ(listed.size(), size_t(Count));
  std::set<std::string> folders;
  for (const auto& e : listed) folders.insert(fs::path(e.LocalFileName).parent_path().string());
  EXPECT_GE(folders.size(), 5u);
  TExport exported = RunMsiecfExport(FContainer / "index.dat");
  EXPECT_EQ(exported.ExitCode, 0);
  EXPECT_EQ(exported.Records.size(), size_t(Count));
  // Every entry can still be found by its URL, wherever its slot landed.
  for (int i = 0; i < Count; i += 97) {
    std::string url = "http://img" + std::to_string(i % 7) + ".example.com/p/" + std::to_string(i) + ".jpg?s=1";
    EXPECT_TRUE(DeleteUrlCacheEntryA(url.c_str())) << url;
  }
  EXPECT_EQ(RunMsiecfExport(FContainer / "index.dat").Records.size(), size_t(Count - (Count + 96) / 97));
}

}  // namespace
}  // namespace tavikon::urlcache::testing
