// Copying a body out refuses, and leaves nothing behind, when the entry is
// no longer what was listed or its bytes are damaged; it never writes over
// a file that is there.

#include <gtest/gtest.h>

#include <filesystem>

#include "CacheFixture.h"
#include "TempFolder.h"

namespace tavikon::browsercache::testing {
namespace {

namespace fs = std::filesystem;
using urlcache::testing::TTempFolder;

class CopyTest : public ::testing::TestWithParam<EBrowserKind> {
protected:
  CopyTest() {
    CopyCache(GetParam(), FCache);
    FListed = ByPath(ListCache(GetParam(), FCache));
  }
  void ExpectRefused(const std::string& path) {
    std::string error;
    EXPECT_FALSE(CopyBrowserCacheBody(FListed.at(path), FFolder / "body", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(fs::exists(FFolder / "body"));
  }

  TTempFolder FFolder;
  const std::string FCache = FFolder / "cache";
  std::map<std::string, TBrowserCacheEntry> FListed;
};

TEST_P(CopyTest, NeverWritesOverAFileThatIsThere) {
  WriteBytes(FFolder / "body", "mine");
  std::string error;
  EXPECT_FALSE(CopyBrowserCacheBody(FListed.at("/clip.flv"), FFolder / "body", &error));
  EXPECT_NE(error.find("body"), std::string::npos) << error;
  EXPECT_EQ(ReadBytes(FFolder / "body"), "mine");
}

TEST_P(CopyTest, RefusesAnEntryChangedOrGoneSinceItWasListed) {
  // The browser replaced the entry's file with another response.
  const std::string flv = FileOf(FListed.at("/clip.flv"), GetParam() == EBrowserKind::Chromium ? "_0" : "");
  const std::string webm = FileOf(FListed.at("/clip.webm"), GetParam() == EBrowserKind::Chromium ? "_0" : "");
  fs::copy_file(webm, flv, fs::copy_options::overwrite_existing);
  ExpectRefused("/clip.flv");
  // The browser removed the entry.
  fs::remove(webm);
  ExpectRefused("/clip.webm");
}

// Chromium keeps a crc32 of each stream and each range: a flipped byte in
// a body the listing never reads is found when it is copied.
TEST(ChromiumCopyTest, RefusesABodyDamagedInTheCache) {
  TTempFolder folder;
  CopyCache(EBrowserKind::Chromium, folder / "cache");
  const auto listed = ByPath(ListChromiumCache(folder / "cache"));
  for (const auto& [path, suffix] : {std::pair{"/clip.flv", "_0"}, std::pair{"/clip.mp4", "_s"}}) {
    SCOPED_TRACE(path);
    const std::string file = FileOf(listed.at(path), suffix);
    std::string bytes = ReadBytes(file);
    bytes[1000] ^= 0x20;  // past the header and key, inside the body
    WriteBytes(file, bytes);
    std::string error;
    EXPECT_FALSE(CopyBrowserCacheBody(listed.at(path), folder / "body", &error));
    EXPECT_NE(error.find("damaged"), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(folder / "body"));
  }
}

INSTANTIATE_TEST_SUITE_P(Browsers, CopyTest, ::testing::Values(EBrowserKind::Chromium, EBrowserKind::Firefox),
                         [](const auto& info) { return std::string(FolderOf(info.param)); });

}  // namespace
}  // namespace tavikon::browsercache::testing
