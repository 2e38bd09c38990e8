// Caches that a real Chromium and Firefox wrote: every entry is listed as
// it was served, and every body comes out byte for byte.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <set>

#include "CacheFixture.h"
#include "TempFolder.h"

namespace tavikon::browsercache::testing {
namespace {

namespace fs = std::filesystem;
using urlcache::testing::TTempFolder;

// What one entry must be listed as. Path is the key in the map of listed entries, and Served names
// the file its body is compared with, which can differ from Path: "/aborted.mp4" was served from
// long.mp4.
struct TExpected {
  const char* Path;
  int Status;
  const char* ContentType;
  const char* Served;       // the file the server sent, none for the page
  uint64_t PartialSize;     // 0: the whole served file
};

// What the page did: played, fetched whole, left after 2 s, aborted after 2 s.
const TExpected kChromium[] = {
    {"/clip.mp4", 206, "video/mp4", "clip.mp4", 0},       {"/song.mp3", 206, "audio/mpeg", "song.mp3", 0},
    {"/clip.flv", 200, "video/x-flv", "clip.flv", 0},     {"/clip.webm", 200, "video/webm", "clip.webm", 0},
    {"/long.mp4", 206, "video/mp4", "long.mp4", 425984},  {"/aborted.mp4", 200, "video/mp4", "long.mp4", 393216},
    {"/index.html", 200, "text/html", nullptr, 0},
};
// Firefox keeps nothing of the video left half loaded.
const TExpected kFirefox[] = {
    {"/clip.mp4", 206, "video/mp4", "clip.mp4", 0},       {"/song.mp3", 206, "audio/mpeg", "song.mp3", 0},
    {"/clip.flv", 200, "video/x-flv", "clip.flv", 0},     {"/clip.webm", 200, "video/webm", "clip.webm", 0},
    {"/aborted.mp4", 200, "video/mp4", "long.mp4", 393216}, {"/index.html", 200, "text/html", nullptr, 0},
};

// Listing and copying work directly on the stored caches; only the test that compares file states
// makes a copy first.
class RealCacheTest : public ::testing::TestWithParam<EBrowserKind> {
protected:
  std::string Folder() const { return DataPath(FolderOf(GetParam())); }
  std::vector<TExpected> Expected() const {
    if (GetParam() == EBrowserKind::Chromium) return {std::begin(kChromium), std::end(kChromium)};
    return {std::begin(kFirefox), std::end(kFirefox)};
  }
};

// Compares the two sets of paths first, which shows missing and unexpected entries alike, then
// goes through the fields of each expected entry.
TEST_P(RealCacheTest, ListsEachEntryAsItWasServed) {
  const auto listed = ByPath(ListCache(GetParam(), Folder()));
  std::set<std::string> paths;
  for (const auto& [path, entry] : listed) paths.insert(path);
  std::set<std::string> expectedPaths;
  for (const TExpected& expected : Expected()) expectedPaths.insert(expected.Path);
  EXPECT_EQ(paths, expectedPaths);

  for (const TExpected& expected : Expected()) {
    SCOPED_TRACE(expected.Path);
    const auto found = listed.find(expected.Path);
    // Already reported by the comparison of the sets, so the remaining entries are still checked.
    if (found == listed.end()) continue;
    const TBrowserCacheEntry& entry = found->second;
    EXPECT_EQ(entry.Kind, GetParam());
    // Only the start of the URL is compared, which leaves the port free.
    EXPECT_EQ(entry.Url.rfind("http://127.0.0.1:", 0), 0u) << entry.Url;
    EXPECT_EQ(entry.Status, expected.Status);
    EXPECT_EQ(entry.ContentType, expected.ContentType);
    // The lower bound also rules out 0, which stands for a Last-Modified that is absent or
    // unreadable.
    EXPECT_GT(entry.LastModified, 1700000000);
    EXPECT_GE(entry.LastUsed, entry.LastModified);
    if (expected.Served) {
      const uint64_t served = fs::file_size(DataPath("served/") + expected.Served);
      EXPECT_EQ(entry.Whole, expected.PartialSize == 0);
      // For "/long.mp4" the entry must be partial with 425984 bytes; for "/clip.mp4", with
      // PartialSize 0, it must be whole and as long as the served file.
      EXPECT_EQ(entry.BodySize, expected.PartialSize ? expected.PartialSize : served);
    }
    // Without this an empty list would pass the loop below unchecked.
    ASSERT_FALSE(entry.Files.empty());
    for (const std::string& file : entry.Files) EXPECT_TRUE(fs::is_regular_file(file)) << file;
  }
  // Media played by a media element is kept in ranges, in `_s`.
  if (GetParam() == EBrowserKind::Chromium) {
    // An empty result from FileOf means that the entry has no file with that suffix.
    EXPECT_NE(FileOf(listed.at("/clip.mp4"), "_s"), "");
    EXPECT_EQ(FileOf(listed.at("/clip.flv"), "_s"), "");
  }
}

TEST_P(RealCacheTest, CopiesEachBodyByteForByte) {
  TTempFolder out;
  for (const TBrowserCacheEntry& entry : ListCache(GetParam(), Folder())) {
    SCOPED_TRACE(entry.Url);
    const std::string destination = out / "body";
    // Copying refuses to write over an existing file, so the previous entry's body has to go
    // first. Removing a file that is not there is no error.
    fs::remove(destination);
    std::string error;
    ASSERT_TRUE(CopyBrowserCacheBody(entry, destination, &error)) << error;
    // The copy must be readable and writable by its owner only, mode 0600.
    EXPECT_EQ(fs::status(destination).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    const std::string body = ReadBytes(destination);
    ASSERT_EQ(body.size(), entry.BodySize);
    const std::string name = entry.Url.substr(entry.Url.rfind('/') + 1);
    if (name == "index.html") continue;
    const std::string served = ReadBytes(DataPath("served/") + (name == "aborted.mp4" ? "long.mp4" : name));
    // A partial body must equal the start of the served file: the 393216 bytes of "/aborted.mp4"
    // are compared with the first 393216 of long.mp4. A body longer than the served file fails
    // too, as compare stops at that file's end.
    EXPECT_TRUE(served.compare(0, body.size(), body) == 0) << "differs from what was served";
  }
}

// Reading a browser's cache changes nothing the browser keeps: no file's
// content, size, modification or access time.
TEST_P(RealCacheTest, ReadingChangesNoFileOfTheBrowser) {
  // The cache is copied so that the test's own user owns the files, which is what O_NOATIME
  // requires.
  TTempFolder cache, out;
  CopyCache(GetParam(), cache / "cache");
  // Takes size, modification time and access time by path. It uses stat alone, since opening and
  // reading the files here could move the very access times being compared.
  auto states = [&] {
    std::map<std::string, std::tuple<uintmax_t, timespec, timespec>> result;
    // Files only: walking the folders here changes their access times.
    for (const auto& item : fs::recursive_directory_iterator(cache / "cache")) {
      if (!item.is_regular_file()) continue;
      struct stat status {};
      stat(item.path().c_str(), &status);
      result[item.path()] = {status.st_size, status.st_mtim, status.st_atim};
    }
    return result;
  };
  // Taken after the copy is made and before the first listing, so any difference comes from the
  // reading in between.
  const auto before = states();
  for (const TBrowserCacheEntry& entry : ListCache(GetParam(), cache / "cache")) {
    std::string error;
    EXPECT_TRUE(CopyBrowserCacheBody(entry, out / "body", &error)) << error;
    fs::remove(out / "body");
  }
  const auto after = states();
  // Equal counts, together with at() throwing for a path that is gone, mean that no file was added
  // or removed.
  ASSERT_EQ(before.size(), after.size());
  for (const auto& [path, state] : before) {
    const auto& [size, modified, accessed] = state;
    const auto& [sizeAfter, modifiedAfter, accessedAfter] = after.at(path);
    // timespec has no equality operator, so seconds and nanoseconds are compared one by one.
    EXPECT_EQ(size, sizeAfter) << path;
    EXPECT_EQ(modified.tv_sec, modifiedAfter.tv_sec) << path;
    EXPECT_EQ(modified.tv_nsec, modifiedAfter.tv_nsec) << path;
    EXPECT_EQ(accessed.tv_sec, accessedAfter.tv_sec) << path;
    EXPECT_EQ(accessed.tv_nsec, accessedAfter.tv_nsec) << path;
  }
}

INSTANTIATE_TEST_SUITE_P(Browsers, RealCacheTest, ::testing::Values(EBrowserKind::Chromium, EBrowserKind::Firefox),
                         [](const auto& info) { return std::string(FolderOf(info.param)); });

// An ordinary folder and one that does not exist both give nullopt, so a caller needs no separate
// check that the folder exists.
TEST(DetectBrowserCacheTest, TellsTheKindOfEachFolder) {
  EXPECT_EQ(DetectBrowserCache(DataPath("chromium")), EBrowserKind::Chromium);
  EXPECT_EQ(DetectBrowserCache(DataPath("firefox")), EBrowserKind::Firefox);
  EXPECT_EQ(DetectBrowserCache(DataPath("served")), std::nullopt);
  EXPECT_EQ(DetectBrowserCache(DataPath("no such folder")), std::nullopt);
}

}  // namespace
}  // namespace tavikon::browsercache::testing
