// The cache keeps to its size: the header's cache limit and the index's
// capacity. The least recently accessed entries go first, with their files;
// sticky entries within their exempt time and the entry being committed
// stay.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "Files.h"
#include "Msiecf.h"
#include "TempFolder.h"
#include "Workout.h"

namespace tavikon::urlcache::testing {
namespace {

namespace fs = std::filesystem;

class TrimTest : public ::testing::Test {
 protected:
  void SetUp() override { setenv("TAVIKON_URLCACHE", FContainer.Path().c_str(), 1); }

  // Commits url with a file of size bytes (none for 0).
  void Commit(const std::string& url, size_t size, DWORD type = 0, size_t headerSize = 0) {
    std::string source = FSources / "source";
    if (size) WriteFile(source, std::string(size, 'b'));
    std::string header = "HTTP/1.1 200 OK\r\nX-Pad: " + std::string(headerSize, 'h') + "\r\n\r\n";
    EXPECT_TRUE(CommitUrlCacheEntryA(url.c_str(), size ? source.c_str() : nullptr, {}, {}, type, header.data(),
                                     DWORD(header.size()), nullptr, nullptr))
        << url << ": " << GetLastError();
  }

  // The same, returning where the file went.
  std::string CommitFile(const std::string& url, size_t size, DWORD type = 0) {
    Commit(url, size, type);
    for (const auto& e : ListEntries(nullptr, 0))
      if (e.Url == url) return e.LocalFileName;
    return {};
  }

  std::set<std::string> ListedUrls() {
    std::set<std::string> urls;
    for (const auto& e : ListEntries(nullptr, 0)) urls.insert(e.Url);
    return urls;
  }

  uint64_t ListedBytes() {
    uint64_t bytes = 0;
    for (const auto& e : ListEntries(nullptr, 0)) bytes += e.Size;
    return bytes;
  }

  TTempFolder FContainer;
  TTempFolder FSources;
};

std::string Url(int i) { return "http://t.example.com/" + std::to_string(i) + ".flv"; }

TEST_F(TrimTest, LeastRecentlyAccessedGoFirstWithTheirFilesStickyEntriesStay) {
  const std::string sticky = "http://t.example.com/sticky.flv";
  std::string stickyFile = CommitFile(sticky, 2000, STICKY_CACHE_ENTRY);
  WriteCacheLimit(FContainer / "index.dat", 10000);
  std::vector<std::string> files;
  for (int i = 0; i < 4; ++i) files.push_back(CommitFile(Url(i), 2000));
  // Entry 0 is accessed again (committed anew), so 1 is now the oldest.
  files[0] = CommitFile(Url(0), 2000);
  EXPECT_EQ(ListedBytes(), 10000u);
  // One more passes the limit: the cache goes down to nine tenths of it,
  // new entry included, so 1 and then 2 go.
  files.push_back(CommitFile(Url(4), 2000));
  EXPECT_EQ(ListedUrls(), (std::set<std::string>{sticky, Url(0), Url(3), Url(4)}));
  for (int i : {1, 2}) EXPECT_FALSE(fs::exists(files[i])) << i;
  for (int i : {0, 3, 4}) EXPECT_TRUE(fs::exists(files[i])) << i;

  // An entry larger than the whole limit is kept, alone but for the sticky one.
  std::string big = CommitFile(Url(9), 15000);
  EXPECT_EQ(ListedUrls(), (std::set<std::string>{sticky, Url(9)}));
  for (int i : {0, 3, 4}) EXPECT_FALSE(fs::exists(files[i])) << i;
  EXPECT_TRUE(fs::exists(big));
  EXPECT_TRUE(fs::exists(stickyFile));
  EXPECT_EQ(RunMsiecfExport(FContainer / "index.dat").Records.size(), 2u);
}

TEST_F(TrimTest, AFullIndexMakesRoomForEveryNewEntry) {
  // Records of about 100 blocks fill the largest index in some 1,300 commits.
  constexpr size_t HeaderSize = 12000;
  const std::string sticky = "http://t.example.com/sticky.flv";
  Commit(sticky, 0, STICKY_CACHE_ENTRY, HeaderSize);
  constexpr int Count = 2000;
  for (int i = 0; i < Count; ++i) Commit(Url(i), 0, 0, HeaderSize);
  EXPECT_EQ(fs::file_size(FContainer / "index.dat"), 16187392u);  // the largest index the format allows
  auto urls = ListedUrls();
  EXPECT_TRUE(urls.count(sticky));
  // What is left is the newest entries, without a gap.
  int oldest = Count;
  while (oldest > 0 && urls.count(Url(oldest - 1))) --oldest;
  EXPECT_EQ(urls.size(), size_t(Count - oldest + 1));
  EXPECT_GT(oldest, 0);
  EXPECT_GT(Count - oldest, 1000);
  TExport exported = RunMsiecfExport(FContainer / "index.dat");
  EXPECT_EQ(exported.ExitCode, 0);
  EXPECT_EQ(exported.Records.size(), urls.size());

  // An entry no index could hold pushes nothing out.
  std::string huge = "http://t.example.com/?q=" + std::string(5 << 20, 'q');
  EXPECT_FALSE(CommitUrlCacheEntryA(huge.c_str(), nullptr, {}, {}, 0, nullptr, 0, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(ListedUrls(), urls);
}

}  // namespace
}  // namespace tavikon::urlcache::testing
