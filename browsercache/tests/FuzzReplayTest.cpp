// The fuzz targets' seeds and every input they once crashed or stalled on,
// replayed through the same workouts.

#include <gtest/gtest.h>

#include <filesystem>

#include "CacheFixture.h"
#include "TempFolder.h"
#include "Workout.h"

namespace tavikon::browsercache::testing {
namespace {

namespace fs = std::filesystem;
using urlcache::testing::TTempFolder;

// Runs each file of a kind, from the seeds and then the regressions, in a temporary folder of its
// own so that no input sees another's leftovers. Both roots need a subfolder named `kind`, since
// directory_iterator throws when it is missing.
void Replay(const std::string& kind, void (*workOut)(const uint8_t*, size_t, const std::string&)) {
  for (const char* root : {TAVIKON_FUZZ_SEEDS, TAVIKON_FUZZ_REGRESSIONS}) {
    for (const auto& file : fs::directory_iterator(std::string(root) + "/" + kind)) {
      if (file.path().filename().string()[0] == '.') continue;
      SCOPED_TRACE(file.path().string());
      const std::string bytes = ReadBytes(file.path());
      TTempFolder folder;
      workOut(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), folder.Path());
    }
  }
}

TEST(FuzzReplayTest, ChromiumEntries) { Replay("chromium", WorkOutChromiumEntry); }
TEST(FuzzReplayTest, FirefoxEntries) { Replay("firefox", WorkOutFirefoxEntry); }

// The seeds are entries the readers take, so fuzzing starts from the paths
// real entries follow.
TEST(FuzzReplayTest, SeedsAreReadableEntries) {
  for (const char* seed : {"flv-entry", "video-left-in-ranges"}) {
    TTempFolder folder;
    const std::string bytes = ReadBytes(std::string(TAVIKON_FUZZ_SEEDS) + "/chromium/" + seed);
    const fs::path base = fs::path(folder.Path()) / "0123456789abcdef";
    // A Chromium seed packs two files into one: a 2-byte little-endian length, that many bytes of
    // `_0`, and the rest as `_s`. If it starts with 10 02, the length is 0x0210 = 528, so `_0`
    // takes bytes 2 to 529 and `_s` starts at 530.
    const size_t streams = static_cast<uint8_t>(bytes[0]) | static_cast<uint8_t>(bytes[1]) << 8;
    WriteBytes(base.string() + "_0", bytes.substr(2, streams));
    WriteBytes(base.string() + "_s", bytes.substr(2 + streams));
    EXPECT_EQ(ListChromiumCache(folder.Path()).size(), 1u) << seed;
  }
  for (const char* seed : {"song-entry", "aborted-entry"}) {
    TTempFolder folder;
    fs::create_directory(folder / "entries");
    // A Firefox seed is the entry file itself, so it is copied unsplit under a 40-digit name.
    fs::copy_file(std::string(TAVIKON_FUZZ_SEEDS) + "/firefox/" + seed, folder / "entries/0123456789ABCDEF0123456789ABCDEF01234567");
    EXPECT_EQ(ListFirefoxCache(folder.Path()).size(), 1u) << seed;
  }
}

}  // namespace
}  // namespace tavikon::browsercache::testing
