// The cache keeps to its size: the header's cache limit and the index's
// capacity. The least recently accessed entries go first, with their files;
// sticky entries within their exempt time and the entry being committed
// stay.

#include <gtest/gtest.h>
#include <sys/statvfs.h>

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
  for (int i = 0; i < 5; ++i) files.push_back(CommitFile(Url(i), 2000));
  // Entry 0 is accessed again (committed anew), so 1 is now the oldest.
  files[0] = CommitFile(Url(0), 2000);
  // The sticky entry counts apart: the others fill the limit.
  EXPECT_EQ(ListedBytes(), 12000u);
  // One more passes the limit: only what it needs goes, entry 1.
  files.push_back(CommitFile(Url(5), 2000));
  EXPECT_EQ(ListedUrls(), (std::set<std::string>{sticky, Url(0), Url(2), Url(3), Url(4), Url(5)}));
  EXPECT_FALSE(fs::exists(files[1]));
  for (int i : {0, 2, 3, 4, 5}) EXPECT_TRUE(fs::exists(files[i])) << i;
  // A larger one takes as many as it needs, oldest first.
  files.push_back(CommitFile(Url(6), 5000));
  EXPECT_EQ(ListedUrls(), (std::set<std::string>{sticky, Url(0), Url(5), Url(6)}));
  EXPECT_EQ(ListedBytes(), 11000u);

  // An entry larger than the whole limit is refused, and nothing goes for it.
  auto before = ListedUrls();
  std::string source = FSources / "big";
  WriteFile(source, std::string(15000, 'b'));
  EXPECT_FALSE(CommitUrlCacheEntryA(Url(9).c_str(), source.c_str(), {}, {}, 0, nullptr, 0, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_TOO_LARGE));
  EXPECT_EQ(ListedUrls(), before);
  for (int i : {0, 5, 6}) EXPECT_TRUE(fs::exists(files[i])) << i;
  EXPECT_TRUE(fs::exists(stickyFile));
  size_t filesInFolders = 0;
  for (const auto& f : fs::recursive_directory_iterator(FContainer.Path())) filesInFolders += f.is_regular_file();
  EXPECT_EQ(filesInFolders, 1u + 4u);  // index.dat and the four entries' files
  EXPECT_EQ(RunMsiecfExport(FContainer / "index.dat").Records.size(), 4u);
}

// What the window played is kept as sticky entries exempt for good: however
// much of it there is, the limit governs only the other entries, which keep
// their room beside it; a sticky entry makes nothing go, even one larger
// than the limit. The program's delete still removes it.
TEST_F(TrimTest, StickyEntriesExemptForGoodStayAndLeaveTheLimitToTheOthers) {
  Commit("http://t.example.com/page.htm", 1000);
  WriteCacheLimit(FContainer / "index.dat", 64000);
  std::vector<std::string> videos, videoFiles;
  INTERNET_CACHE_ENTRY_INFOA forGood{};
  forGood.dwExemptDelta = 0xFFFFFFFF;
  for (int i = 0; i < 3; ++i) {
    videos.push_back("http://t.example.com/#tavikon-recording/video" + std::to_string(i) + ".mp4");
    videoFiles.push_back(CommitFile(videos.back(), 30000, STICKY_CACHE_ENTRY));
    ASSERT_TRUE(SetUrlCacheEntryInfoA(videos.back().c_str(), &forGood, CACHE_ENTRY_EXEMPT_DELTA_FC)) << GetLastError();
  }
  // The three videos pass the limit; the page stays beside them.
  EXPECT_EQ(ListedUrls().size(), 4u);
  // Then a page of images: the limit makes room among them alone.
  for (int i = 0; i < 80; ++i) Commit("http://t.example.com/image" + std::to_string(i) + ".jpg", 1000);
  std::set<std::string> urls = ListedUrls();
  for (const std::string& video : videos) EXPECT_TRUE(urls.count(video)) << video;
  EXPECT_FALSE(urls.count("http://t.example.com/page.htm"));
  EXPECT_TRUE(urls.count("http://t.example.com/image16.jpg"));
  EXPECT_FALSE(urls.count("http://t.example.com/image15.jpg"));
  EXPECT_EQ(urls.size(), 3u + 64u);
  for (const std::string& file : videoFiles) EXPECT_TRUE(fs::exists(file)) << file;
  INTERNET_CACHE_CONFIG_INFOA config{};
  ASSERT_TRUE(GetUrlCacheConfigInfoA(&config, nullptr, 0));
  EXPECT_EQ(config.dwExemptUsage, 90000u / 1024);
  EXPECT_EQ(config.dwNormalUsage, 64000u / 1024);

  // A video larger than the whole limit is kept, and nothing goes for it.
  const std::string big = "http://t.example.com/#tavikon-recording/big.mp4";
  Commit(big, 100000, STICKY_CACHE_ENTRY);
  EXPECT_EQ(ListedUrls().size(), urls.size() + 1);

  // The videos are exempt for good; a sticky entry committed alone is for
  // the default day.
  for (const auto& e : ListEntries(nullptr, 0)) {
    if (e.Url == videos[0]) {
      EXPECT_EQ(e.ExemptDelta, 0xFFFFFFFFu);
    } else if (e.Url == big) {
      EXPECT_EQ(e.ExemptDelta, 86400u);
    }
  }

  // Only the exempt time can be set.
  EXPECT_FALSE(SetUrlCacheEntryInfoA(videos[0].c_str(), &forGood, 0x4));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(SetUrlCacheEntryInfoA("http://t.example.com/none", &forGood, CACHE_ENTRY_EXEMPT_DELTA_FC));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));

  // The user's delete removes a video with its file.
  ASSERT_TRUE(DeleteUrlCacheEntryA(videos[1].c_str())) << GetLastError();
  EXPECT_FALSE(ListedUrls().count(videos[1]));
  EXPECT_FALSE(fs::exists(videoFiles[1]));
}

TEST_F(TrimTest, ANewContainerGetsATenthOfTheFreeSpaceBetween512MiBAnd4GiBAndKeepsIt) {
  // Asked before the container exists, the limit is the one it will get.
  INTERNET_CACHE_CONFIG_INFOA info{};
  ASSERT_TRUE(GetUrlCacheConfigInfoA(&info, nullptr, 0)) << GetLastError();
  struct statvfs space{};
  ASSERT_EQ(statvfs(FContainer.Path().c_str(), &space), 0);
  uint64_t expected = std::clamp<uint64_t>(uint64_t(space.f_bavail) * space.f_frsize / 10, 512ull << 20, 4ull << 30);
  // Free space moves a little while the test runs.
  EXPECT_NEAR(double(info.dwQuota) * 1024, double(expected), double(expected) / 100);
  EXPECT_EQ(info.CachePath, FContainer.Path() + "/");

  Commit(Url(0), 3000);
  std::string index = ReadFile(FContainer / "index.dat");
  uint64_t written = 0;
  for (int i = 7; i >= 0; --i) written = (written << 8) | uint8_t(index.at(48 + i));
  EXPECT_NEAR(double(written), double(expected), double(expected) / 100);
  ASSERT_TRUE(GetUrlCacheConfigInfoA(&info, nullptr, 0));
  EXPECT_EQ(info.dwQuota, written / 1024);
  EXPECT_EQ(info.dwNormalUsage, 2u);

  // An existing container keeps the limit its header names.
  WriteCacheLimit(FContainer / "index.dat", 7ull << 20);
  Commit(Url(1), 3000);
  ASSERT_TRUE(GetUrlCacheConfigInfoA(&info, nullptr, 0));
  EXPECT_EQ(info.dwQuota, 7u << 10);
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
