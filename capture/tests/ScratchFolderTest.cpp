// The scratch folder holds the user's browsing on its way into the cache:
// it and the folder around it are the user's alone.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "capture/ScratchFolder.h"
#include "platform/tests/TestSupport.h"

namespace tavikon {
namespace {

mode_t ModeOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

TEST(ScratchFolderTest, PrivateFolderInAPrivateParentWhateverTheUmask) {
  test::TTempFolder root;
  const mode_t umaskBefore = umask(0);
  for (bool existing : {false, true}) {
    std::string parent = root / (existing ? "old/tavikon" : "new/tavikon");
    if (existing) {
      std::filesystem::create_directories(parent);
      chmod(parent.c_str(), 0755);
    }
    TScratchFolder scratch(parent);
    ASSERT_TRUE(scratch.Valid());
    EXPECT_EQ(ModeOf(parent), 0700u);
    EXPECT_EQ(ModeOf(scratch.Path()), 0700u);
  }
  umask(umaskBefore);
}

}  // namespace
}  // namespace tavikon
