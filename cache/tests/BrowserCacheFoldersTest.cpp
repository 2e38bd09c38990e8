// Where the other browsers' caches and locks are found, in a home folder
// laid out as the browsers and their snap and Flatpak packages leave it.

#include "cache/BrowserCacheFolders.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace tavikon {
namespace {

namespace fs = std::filesystem;

constexpr EBrowserKind kChromium = EBrowserKind::Chromium;
constexpr EBrowserKind kFirefox = EBrowserKind::Firefox;

class BrowserCacheFoldersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/browser_folders.XXXXXX";
    FRoot = mkdtemp(pattern);
    Home = FRoot + "/home";
    User = {Home, Home + "/.cache", Home + "/.config"};
  }
  void TearDown() override { fs::remove_all(FRoot); }

  void Folder(const std::string& relative) { fs::create_directories(Home + "/" + relative); }
  void File(const std::string& relative, const std::string& text) {
    fs::create_directories(fs::path(Home + "/" + relative).parent_path());
    std::ofstream(Home + "/" + relative) << text;
  }

  std::string FRoot, Home;
  TUserFolders User;
};

TEST_F(BrowserCacheFoldersTest, FindsEveryProfileOfEachBrowserWithItsLock) {
  // Chromium-family browsers, by their layout; the snap's Chromium keeps its
  // user data in its common folder.
  Folder(".cache/chromium/Default/Cache/Cache_Data");
  Folder(".cache/chromium/Profile 1/Cache/Cache_Data");
  Folder(".cache/chromium/Profile 2/Cache");  // no Cache_Data: not a profile's cache
  Folder(".config/chromium");
  Folder(".cache/BraveSoftware/Brave-Browser/Default/Cache/Cache_Data");
  Folder(".cache/pip/http/a");
  Folder("snap/chromium/common/.cache/chromium/Default/Cache/Cache_Data");
  Folder("snap/chromium/common/chromium");
  // Firefox: profiles.ini in the old and the XDG place, a relative and an
  // absolute profile, an install section, CR LF lines; a listed profile
  // without a cache is left out.
  File(".mozilla/firefox/profiles.ini",
       "[Install4F96D1932A9F858E]\r\nDefault=abc.default-esr\r\n\r\n[Profile1]\r\nName=other\r\nIsRelative=0\r\n"
       "Path=" + FRoot + "/elsewhere/p\r\n\r\n[Profile0]\r\nName=default-esr\r\nIsRelative=1\r\n"
       "Path=abc.default-esr\r\n\r\n[Profile2]\r\nIsRelative=1\r\nPath=nocache.default\r\n");
  Folder(".cache/mozilla/firefox/abc.default-esr/cache2/entries");
  fs::create_directories(FRoot + "/elsewhere/p/cache2");
  File(".config/mozilla/firefox/profiles.ini", "[Profile0]\nPath=new.default\n");
  Folder(".cache/mozilla/firefox/new.default/cache2");
  // Flatpak's Firefox.
  File(".var/app/org.mozilla.firefox/.mozilla/firefox/profiles.ini", "[Profile0]\nIsRelative=1\nPath=x.default\n");
  Folder(".var/app/org.mozilla.firefox/cache/mozilla/firefox/x.default/cache2");

  const std::string flatpak = Home + "/.var/app/org.mozilla.firefox";
  const std::string snap = Home + "/snap/chromium/common";
  const std::vector<TBrowserCacheFolder> expected = {
      {kChromium, Home + "/.cache/BraveSoftware/Brave-Browser/Default/Cache/Cache_Data",
       Home + "/.config/BraveSoftware/Brave-Browser/SingletonLock", "Brave"},
      {kChromium, Home + "/.cache/chromium/Default/Cache/Cache_Data", Home + "/.config/chromium/SingletonLock",
       "Chromium"},
      {kChromium, Home + "/.cache/chromium/Profile 1/Cache/Cache_Data", Home + "/.config/chromium/SingletonLock",
       "Chromium"},
      {kFirefox, Home + "/.cache/mozilla/firefox/new.default/cache2",
       Home + "/.config/mozilla/firefox/new.default/lock", "Firefox"},
      {kFirefox, FRoot + "/elsewhere/p/cache2", FRoot + "/elsewhere/p/lock", "Firefox"},
      {kFirefox, Home + "/.cache/mozilla/firefox/abc.default-esr/cache2",
       Home + "/.mozilla/firefox/abc.default-esr/lock", "Firefox"},
      {kChromium, snap + "/.cache/chromium/Default/Cache/Cache_Data", snap + "/chromium/SingletonLock", "Chromium"},
      {kFirefox, flatpak + "/cache/mozilla/firefox/x.default/cache2", flatpak + "/.mozilla/firefox/x.default/lock",
       "Firefox"},
  };
  EXPECT_EQ(DiscoverBrowserCaches(User), expected);
}

TEST_F(BrowserCacheFoldersTest, AHomeWithoutBrowsersHasNoCaches) {
  Folder(".cache/fontconfig");
  File(".mozilla/firefox/profiles.ini", "not an ini file\n[Profile0]\n");
  EXPECT_TRUE(DiscoverBrowserCaches(User).empty());
  EXPECT_TRUE(DiscoverBrowserCaches({"", "", ""}).empty());
}

// A folder the user names finds the lock its browser keeps for a cache in
// that place.
TEST_F(BrowserCacheFoldersTest, ANamedFolderHasTheLockOfItsPlace) {
  Folder(".config/google-chrome");
  Folder(".mozilla/firefox/abc.default");
  struct Case {
    std::string path;
    EBrowserKind kind;
    std::string lock;
    std::string name;
  };
  for (const Case& c : std::vector<Case>{
           {Home + "/.cache/google-chrome/Default/Cache/Cache_Data", kChromium,
            Home + "/.config/google-chrome/SingletonLock", "Google Chrome"},
           // --user-data-dir=/d and -profile /p.
           {"/d/Default/Cache/Cache_Data", kChromium, "/d/SingletonLock", "Chromium"},
           {"/p/cache2", kFirefox, "/p/lock", "Firefox"},
           {Home + "/.cache/mozilla/firefox/abc.default/cache2", kFirefox, Home + "/.mozilla/firefox/abc.default/lock",
            "Firefox"},
       }) {
    EXPECT_EQ(BrowserCacheAt(c.path, c.kind, User), (TBrowserCacheFolder{c.kind, c.path, c.lock, c.name})) << c.path;
  }
}

// Chromium's SingletonLock is a symbolic link to "host-pid", dangling as a
// rule; Firefox's lock is one as well.
TEST_F(BrowserCacheFoldersTest, ABrowserRunsWhileItsLockStandsEvenAsADanglingLink) {
  TBrowserCacheFolder folder{kChromium, Home + "/cache", Home + "/SingletonLock", "Chromium"};
  fs::create_directories(Home);
  EXPECT_FALSE(BrowserRunning(folder));
  fs::create_symlink("myhost-4242", folder.LockPath);
  EXPECT_TRUE(BrowserRunning(folder));
  fs::remove(folder.LockPath);
  std::ofstream(folder.LockPath) << "";
  EXPECT_TRUE(BrowserRunning(folder));
}

TEST_F(BrowserCacheFoldersTest, TheEnvironmentNamesTheFoldersToReadInstead) {
  Folder(".cache/chromium/Default/Cache/Cache_Data");
  const std::string home = getenv("HOME") ? getenv("HOME") : "";
  setenv("HOME", Home.c_str(), 1);
  unsetenv("XDG_CACHE_HOME");
  unsetenv("XDG_CONFIG_HOME");
  unsetenv("TAVIKON_BROWSER_CACHES");
  EXPECT_EQ(BrowserCacheFolders().size(), 1u);
  // Set and empty: none. A folder that holds neither browser's cache is
  // reported, not read.
  setenv("TAVIKON_BROWSER_CACHES", "", 1);
  EXPECT_TRUE(BrowserCacheFolders().empty());
  setenv("TAVIKON_BROWSER_CACHES", ("::" + Home + "/.cache/fontconfig:").c_str(), 1);
  std::vector<std::string> ignored;
  EXPECT_TRUE(BrowserCacheFolders(&ignored).empty());
  EXPECT_EQ(ignored, std::vector<std::string>{Home + "/.cache/fontconfig"});
  unsetenv("TAVIKON_BROWSER_CACHES");
  setenv("HOME", home.c_str(), 1);
}

}  // namespace
}  // namespace tavikon
