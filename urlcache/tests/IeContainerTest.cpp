// Containers Internet Explorer wrote: the library lists what an independent
// reader (msiecfexport) lists, and finds their entries by URL through IE's
// own hash.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "Files.h"
#include "Msiecf.h"
#include "TempFolder.h"
#include "Workout.h"

namespace tavikon::urlcache::testing {
namespace {

namespace fs = std::filesystem;

// Runs each test on a private copy of one fixture index, named by the test parameter, so deletes
// and commits leave the fixture itself unchanged.
class IeContainerTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    fs::path fixture = fs::path(TAVIKON_IE_CACHES) / GetParam();
    ASSERT_TRUE(fs::exists(fixture)) << "the IE-written container is missing: " << fixture;
    fs::copy_file(fixture, FFolder / "index.dat");
    // The copy takes over the fixture's permissions, which may be read-only, while the tests need
    // to write to the index.
    fs::permissions(FFolder / "index.dat", fs::perms::owner_read | fs::perms::owner_write);
    setenv("TAVIKON_URLCACHE", FFolder.Path().c_str(), 1);
  }

  // Runs the exporter anew on each call, so the result shows the index as it is on disk at that
  // moment. Other record types are dropped because ListEntries is compared with URL records only.
  std::vector<TExportedRecord> ExportedUrls() {
    TExport exported = RunMsiecfExport(FFolder / "index.dat");
    // EXPECT rather than ASSERT, since ASSERT can only be used in a function returning void.
    EXPECT_EQ(exported.ExitCode, 0) << exported.Output;
    std::vector<TExportedRecord> urls;
    std::copy_if(exported.Records.begin(), exported.Records.end(), std::back_inserter(urls),
                 [](const TExportedRecord& r) { return r.Type == "URL"; });
    return urls;
  }

  TTempFolder FFolder;
};

TEST_P(IeContainerTest, ListsTheUrlRecordsMsiecfexportLists) {
  auto exported = ExportedUrls();
  auto listed = ListEntries(nullptr, 0);
  // Without this, two empty lists would pass with nothing compared.
  ASSERT_FALSE(listed.empty());
  // Must stop the test on a mismatch: the loop below indexes both lists by the length of one.
  ASSERT_EQ(listed.size(), exported.size());
  // Both lists are sorted by URL, so that equal positions hold the same entry whatever order each
  // reader used.
  auto byUrl = [](const auto& a, const auto& b) { return a.Url < b.Url; };
  std::sort(listed.begin(), listed.end(), byUrl);
  std::sort(exported.begin(), exported.end(),
            [](const TExportedRecord& a, const TExportedRecord& b) { return a.Location < b.Location; });
  for (size_t i = 0; i < listed.size(); ++i) {
    const TListedEntry& ours = listed[i];
    const TExportedRecord& theirs = exported[i];
    SCOPED_TRACE(theirs.Location);
    EXPECT_EQ(ours.Url, theirs.Location);
    std::string expectedFile;
    // A record without a file name must give an empty path, and one without a folder name a file
    // directly in the container.
    if (!theirs.FileName.empty())
      expectedFile = FFolder.Path() + "/" + (theirs.FolderName.empty() ? "" : theirs.FolderName + "/") + theirs.FileName;
    EXPECT_EQ(ours.LocalFileName, expectedFile);
    // The last access time is held against the exporter's primary time and the last modified time
    // against its secondary one. The flag is true for these two and false for the other two, as
    // the texts must match exactly.
    EXPECT_EQ(FormatFileTime(ours.LastAccess, true), theirs.PrimaryTime);
    EXPECT_EQ(FormatFileTime(ours.LastModified, true), theirs.SecondaryTime);
    EXPECT_EQ(FormatFileTime(ours.Expire, false), theirs.ExpirationTime);
    EXPECT_EQ(FormatFileTime(ours.LastSync, false), theirs.LastCheckedTime);
  }
}

TEST_P(IeContainerTest, DeletesEachEntryByUrlAndItsFile) {
  auto listed = ListEntries(nullptr, 0);
  for (const auto& entry : listed) {
    if (entry.LocalFileName.empty()) continue;
    // Only the index was copied, so the cached files are made here; otherwise their removal could
    // not be seen.
    fs::create_directories(fs::path(entry.LocalFileName).parent_path());
    std::ofstream(entry.LocalFileName) << "cached";
  }
  // Counted before the first delete. Each delete must take exactly one URL record: from 5 records
  // the first one leaves 4.
  size_t left = ExportedUrls().size();
  for (const auto& entry : listed) {
    SCOPED_TRACE(entry.Url);
    ASSERT_TRUE(DeleteUrlCacheEntryA(entry.Url.c_str())) << GetLastError();
    EXPECT_FALSE(!entry.LocalFileName.empty() && fs::exists(entry.LocalFileName));
    EXPECT_FALSE(DeleteUrlCacheEntryA(entry.Url.c_str()));
    // Read directly after the failed delete, before another call can set a different error.
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    auto exported = ExportedUrls();
    EXPECT_EQ(exported.size(), --left);
    // The count alone would also fit if a wrong record had gone.
    EXPECT_TRUE(std::none_of(exported.begin(), exported.end(),
                             [&](const TExportedRecord& r) { return r.Location == entry.Url; }));
  }
  // The error tells a listing that ended because nothing is left from one that failed, as both
  // come back empty.
  DWORD error = 0;
  EXPECT_TRUE(ListEntries(nullptr, 0, &error).empty());
  EXPECT_EQ(error, DWORD(ERROR_NO_MORE_ITEMS));
}

TEST_P(IeContainerTest, TakesNewEntriesBesideInternetExplorersOwn) {
  // Internet Explorer let this cache run past its limit (200 MB against
  // 50 MB) and would have trimmed it later; a commit here trims at once.
  // The limit is raised so that only the adding is seen.
  WriteCacheLimit(FFolder / "index.dat", 1ull << 30);
  // Holds records of every type, not just URLs, so the comparison below also covers those that
  // ListEntries leaves out.
  TExport before = RunMsiecfExport(FFolder / "index.dat");
  std::string source = FFolder / "source";
  std::ofstream(source) << "new body";
  const std::vector<std::string> added = {"http://v.example.com/a.flv", "http://v.example.com/b.flv?x=1",
                                          "Visited: me@http://v.example.com/"};
  // The "Visited:" entry is the one starting with 'V'; it is committed without a file.
  for (const auto& url : added)
    ASSERT_TRUE(CommitUrlCacheEntryA(url.c_str(), url[0] == 'V' ? nullptr : source.c_str(), {}, {}, 0, nullptr, 0,
                                     nullptr, nullptr))
        << GetLastError();
  TExport after = RunMsiecfExport(FFolder / "index.dat");
  ASSERT_EQ(after.ExitCode, 0) << after.Output;
  // Everything Internet Explorer kept (redirect records too) is still there.
  EXPECT_EQ(after.Records.size(), before.Records.size() + added.size());
  // Matched by type, location and file name, so neither a new position in the index nor a changed
  // time counts as a loss.
  for (const auto& record : before.Records)
    EXPECT_TRUE(std::any_of(after.Records.begin(), after.Records.end(), [&](const TExportedRecord& r) {
      return r.Type == record.Type && r.Location == record.Location && r.FileName == record.FileName;
    })) << record.Location;
  // The exporter has confirmed the number of records; this confirms that the library lists the new
  // ones itself.
  auto listed = ListEntries(nullptr, 0);
  for (const auto& url : added)
    EXPECT_TRUE(std::any_of(listed.begin(), listed.end(), [&](const TListedEntry& e) { return e.Url == url; })) << url;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, IeContainerTest,
                         ::testing::Values("content-ie5-index.dat", "history-ie5-index.dat"));

}  // namespace
}  // namespace tavikon::urlcache::testing
