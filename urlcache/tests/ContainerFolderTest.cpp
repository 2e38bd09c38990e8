// The folder named by TAVIKON_URLCACHE is used by its full, normal path:
// every path the library hands out begins with it, whatever "." and ".."
// segments, doubled or trailing slashes the name held. Pages turn those
// paths into links, and a browser drops "." and ".." segments from links,
// so a path that kept them would no longer match its own entry.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "Files.h"
#include "TempFolder.h"
#include "Workout.h"

namespace tavikon::urlcache::testing {
namespace {

namespace fs = std::filesystem;

TEST(ContainerFolderTest, ChosenFolderIsUsedByItsFullNormalPath) {
  TTempFolder root;
  fs::create_directories(root / "a/Content.IE5");
  fs::create_directories(root / "work");
  // A symbolic link stays as it is named: only the name is made normal.
  fs::create_directory_symlink(root / "a", root / "link");
  const std::string source = root / "source";
  WriteFile(source, "cached bytes");
  setenv("TAVIKON_URLCACHE", (root / "a/Content.IE5").c_str(), 1);
  ASSERT_TRUE(CommitUrlCacheEntryA("http://v.example/clip.flv", source.c_str(), {}, {}, 0, nullptr, 0, nullptr,
                                   nullptr))
      << GetLastError();

  // The working folder as the system names it (the temporary folder may
  // itself lie behind a link).
  const std::string base = fs::canonical(root.Path()).string();
  const fs::path before = fs::current_path();
  fs::current_path(root / "work");
  struct Case {
    std::string chosen;
    std::string folder;  // what every listed path begins with
  };
  for (const Case& c : std::initializer_list<Case>{
           {"../a/Content.IE5", base + "/a/Content.IE5"},
           {"./../a/./Content.IE5/", base + "/a/Content.IE5"},
           {"..//work/../a/Content.IE5//.", base + "/a/Content.IE5"},
           {root / "work/./../a/Content.IE5", root / "a/Content.IE5"},
           {"../link/Content.IE5", base + "/link/Content.IE5"},
           {"../link/../a/Content.IE5", base + "/a/Content.IE5"},
       }) {
    setenv("TAVIKON_URLCACHE", c.chosen.c_str(), 1);
    auto listed = ListEntries(nullptr, 0);
    EXPECT_EQ(listed.size(), 1u) << c.chosen;
    if (listed.empty()) continue;  // the working folder is set back below
    EXPECT_EQ(listed[0].LocalFileName.rfind(c.folder + "/", 0), 0u) << c.chosen << ": " << listed[0].LocalFileName;
    EXPECT_EQ(listed[0].LocalFileName.find("/./"), std::string::npos) << listed[0].LocalFileName;
    EXPECT_EQ(listed[0].LocalFileName.find("//"), std::string::npos) << listed[0].LocalFileName;
    EXPECT_TRUE(fs::exists(listed[0].LocalFileName)) << listed[0].LocalFileName;
  }
  fs::current_path(before);
}

TEST(ContainerFolderTest, DefaultFolderIsUsedByItsNormalPathToo) {
  TTempFolder root;
  fs::create_directories(root / "x");
  unsetenv("TAVIKON_URLCACHE");
  setenv("XDG_CACHE_HOME", (root / "x/./../cache/").c_str(), 1);
  const std::string source = root / "source";
  WriteFile(source, "cached bytes");
  ASSERT_TRUE(CommitUrlCacheEntryA("http://v.example/clip.flv", source.c_str(), {}, {}, 0, nullptr, 0, nullptr,
                                   nullptr))
      << GetLastError();
  auto listed = ListEntries(nullptr, 0);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].LocalFileName.rfind(root / "cache/tavikon/Content.IE5/", 0), 0u) << listed[0].LocalFileName;
  unsetenv("XDG_CACHE_HOME");
}

}  // namespace
}  // namespace tavikon::urlcache::testing
