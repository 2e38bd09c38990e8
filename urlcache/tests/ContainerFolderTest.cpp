// The folder named by TAVIKON_URLCACHE is used by its full, normal path:
// every path the library hands out begins with it, whatever "." and ".."
// segments, doubled or trailing slashes the name held. Pages turn those
// paths into links, and a browser drops "." and ".." segments from links,
// so a path that kept them would no longer match its own entry.

#include <gtest/gtest.h>
#include <sys/stat.h>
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

mode_t ModeOf(const std::string& path) {
  struct stat info{};
  EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

TEST(ContainerFolderTest, WhatTheLibraryMakesIsTheUsersAlone) {
  TTempFolder root;
  const mode_t umaskBefore = umask(0);  // the modes must not depend on it
  const std::string source = root / "source";
  WriteFile(source, "cached bytes");
  // The default container, new, and one an earlier build left at 0755.
  unsetenv("TAVIKON_URLCACHE");
  for (bool existing : {false, true}) {
    std::string cache = root / (existing ? "old-cache" : "new-cache");
    if (existing) {
      fs::create_directories(cache + "/tavikon/Content.IE5");
      chmod((cache + "/tavikon").c_str(), 0755);
      chmod((cache + "/tavikon/Content.IE5").c_str(), 0755);
    }
    setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    ASSERT_TRUE(CommitUrlCacheEntryA("http://v.example/clip.flv", source.c_str(), {}, {}, 0, nullptr, 0, nullptr,
                                     nullptr))
        << GetLastError();
    auto listed = ListEntries(nullptr, 0);
    ASSERT_EQ(listed.size(), 1u);
    fs::path file = listed[0].LocalFileName;
    for (const fs::path& folder :
         {fs::path(cache + "/tavikon"), fs::path(cache + "/tavikon/Content.IE5"), file.parent_path()})
      EXPECT_EQ(ModeOf(folder), 0700u) << folder;
    if (!existing) {
      EXPECT_EQ(ModeOf(cache), 0700u);
    }
    EXPECT_EQ(ModeOf(cache + "/tavikon/Content.IE5/index.dat"), 0600u);
    EXPECT_EQ(ModeOf(file), 0600u);
  }
  unsetenv("XDG_CACHE_HOME");
  // A folder the user named keeps its own mode; what is made in it is private.
  std::string chosen = root / "chosen";
  ASSERT_EQ(mkdir(chosen.c_str(), 0755), 0);
  setenv("TAVIKON_URLCACHE", chosen.c_str(), 1);
  ASSERT_TRUE(CommitUrlCacheEntryA("http://v.example/clip.flv", source.c_str(), {}, {}, 0, nullptr, 0, nullptr,
                                   nullptr));
  auto listed = ListEntries(nullptr, 0);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(ModeOf(chosen), 0755u);
  EXPECT_EQ(ModeOf(fs::path(listed[0].LocalFileName).parent_path()), 0700u);
  EXPECT_EQ(ModeOf(chosen + "/index.dat"), 0600u);
  EXPECT_EQ(ModeOf(listed[0].LocalFileName), 0600u);
  umask(umaskBefore);
}

// A named folder that is not there yet is made as the default one is: what
// is made is the user's alone.
TEST(ContainerFolderTest, ANamedFolderThatIsMissingIsMadePrivate) {
  TTempFolder root;
  const mode_t umaskBefore = umask(0);
  const std::string chosen = root / "not/yet/Content.IE5";
  setenv("TAVIKON_URLCACHE", chosen.c_str(), 1);
  EXPECT_TRUE(ListEntries(nullptr, 0).empty());
  for (const std::string& folder : {root / "not", root / "not/yet", chosen}) EXPECT_EQ(ModeOf(folder), 0700u) << folder;
  EXPECT_EQ(ModeOf(chosen + "/index.dat"), 0600u);
  unsetenv("TAVIKON_URLCACHE");
  umask(umaskBefore);
}

// A copied container whose cache folder is a symbolic link out of it: no
// file there is written or removed, by a delete, a trim or a commit.
TEST(ContainerFolderTest, ACacheFolderThatIsALinkLeadsNothingOutOfTheContainer) {
  for (bool trimmed : {false, true}) {
    SCOPED_TRACE(trimmed ? "trimmed" : "deleted");
    TTempFolder root;
    const std::string container = root / "Content.IE5", documents = root / "Documents";
    fs::create_directories(container);
    fs::create_directories(documents);
    setenv("TAVIKON_URLCACHE", container.c_str(), 1);
    const std::string source = root / "source";
    WriteFile(source, std::string(1000, 'c'));
    const std::string linked = "http://v.example/thesis.doc";
    ASSERT_TRUE(CommitUrlCacheEntryA(linked.c_str(), source.c_str(), {}, {}, 0, nullptr, 0, nullptr, nullptr));
    auto listed = ListEntries(nullptr, 0);
    ASSERT_EQ(listed.size(), 1u);
    fs::path file = listed[0].LocalFileName, folder = file.parent_path();
    // The cache folder now leads to the user's documents, where a file of
    // the entry's name lies.
    fs::remove_all(folder);
    fs::create_directory_symlink("../Documents", folder);
    WriteFile(documents + "/" + file.filename().string(), "the user's own");
    if (trimmed) {
      WriteCacheLimit(container + "/index.dat", 2500);
    } else {
      EXPECT_TRUE(DeleteUrlCacheEntryA(linked.c_str())) << GetLastError();
    }
    for (int i = 0; i < 12; ++i) {
      std::string url = "http://v.example/" + std::to_string(i) + "/thesis.doc";
      EXPECT_TRUE(CommitUrlCacheEntryA(url.c_str(), source.c_str(), {}, {}, 0, nullptr, 0, nullptr, nullptr))
          << GetLastError();
    }
    for (const auto& entry : ListEntries(nullptr, 0)) EXPECT_NE(fs::path(entry.LocalFileName).parent_path(), folder);
    EXPECT_EQ(ReadFile(documents + "/" + file.filename().string()), "the user's own");
    size_t inDocuments = 0;
    for (const auto& item : fs::directory_iterator(documents)) inDocuments += item.is_regular_file();
    EXPECT_EQ(inDocuments, 1u);
  }
}

}  // namespace
}  // namespace tavikon::urlcache::testing
