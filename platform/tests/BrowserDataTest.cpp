// Where the browser's data lies, and that its folder is the user's alone.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/BrowserData.h"
#include "platform/tests/TestSupport.h"

namespace tavikon {
namespace {

// Sets an environment variable for the life of the object.
class TEnvironment {
 public:
  // A null value unsets the variable. The old value is copied, because the pointer getenv returns
  // may no longer hold once the variable is changed.
  TEnvironment(const char* name, const char* value) : FName(name) {
    if (const char* old = std::getenv(name)) FOld = old;
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  // An empty FOld means the variable was not set before, which is restored as unset and not as an
  // empty string.
  ~TEnvironment() {
    if (FOld) {
      setenv(FName, FOld->c_str(), 1);
    } else {
      unsetenv(FName);
    }
  }

 private:
  // Only the pointer is kept, so the name must outlive the object; the tests pass literals.
  const char* FName;
  std::optional<std::string> FOld;
};

// HOME is fixed first, so the fallback is known. XDG_DATA_HOME counts only as an absolute path:
// unset, empty and "relative" all lead to .local/share under HOME.
TEST(BrowserDataTest, TheFolderFollowsXdgDataHome) {
  TEnvironment home("HOME", "/home/u");
  struct Case {
    const char* Xdg;
    const char* Folder;
  };
  for (const Case& c : {Case{"/data/x", "/data/x/tavikon"}, Case{nullptr, "/home/u/.local/share/tavikon"},
                        Case{"", "/home/u/.local/share/tavikon"}, Case{"relative", "/home/u/.local/share/tavikon"}}) {
    TEnvironment xdg("XDG_DATA_HOME", c.Xdg);
    EXPECT_EQ(BrowserDataFolderUtf8(), c.Folder) << (c.Xdg ? c.Xdg : "unset");
  }
}

mode_t ModeOf(const std::string& path) {
  struct stat status {};
  stat(path.c_str(), &status);
  // The mask drops the file type and keeps the permission and special bits. When stat fails the
  // zeroed struct gives 0, which no expected mode equals.
  return status.st_mode & 07777;
}

TEST(BrowserDataTest, TheFolderIsMadePrivate) {
  test::TTempFolder temp;
  const std::string fresh = temp / "share 共享/tavikon";
  EXPECT_EQ(MakePrivateFolder(fresh), "");
  EXPECT_EQ(ModeOf(fresh), 0700u);

  const std::string open = temp / "open";
  ASSERT_EQ(mkdir(open.c_str(), 0755), 0);
  // The umask can narrow the mode given to mkdir but not the one given to chmod.
  chmod(open.c_str(), 0755);
  EXPECT_EQ(MakePrivateFolder(open), "");
  EXPECT_EQ(ModeOf(open), 0700u);

  test::WriteBytes(temp / "file", "x");
  // A non-empty result reports a failure, here because a plain file stands where a folder is
  // needed.
  EXPECT_NE(MakePrivateFolder(temp / "file"), "");
  EXPECT_NE(MakePrivateFolder(temp / "file/below"), "");
}

}  // namespace
}  // namespace tavikon
