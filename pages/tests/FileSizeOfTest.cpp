/*
 * Checks FileSizeOf against real files in a temporary program folder, passing each path in GB18030
 * although the files are made under UTF-8 names.
 */
#include "pages/FileSizeOf.h"

#include <gtest/gtest.h>

#include "PageFixture.h"
#include "platform/Gb18030.h"

namespace tavikon {
namespace {

TEST(FileSizeOf, GivesTheWholeSizeAndZeroWhenThereIsNoFile) {
  TProgramFolder program;
  const std::filesystem::path big = program.Folder / "视频 5GiB.flv";
  std::filesystem::create_directory(program.Folder / "folder");
  {
    std::ofstream(big).close();
  }
  std::filesystem::resize_file(big, (5ull << 30) + 7);  // sparse: takes no room
  std::ofstream(program.Folder / "small") << "12345";
  // 5 GiB + 7 needs more than 32 bits; cut to the low 32 it would read 1 GiB + 7.
  EXPECT_EQ(FileSizeOf(Utf8ToGb18030(big.string())), (5ll << 30) + 7);
  EXPECT_EQ(FileSizeOf(Utf8ToGb18030((program.Folder / "small").string())), 5);
  EXPECT_EQ(FileSizeOf(Utf8ToGb18030((program.Folder / "gone").string())), 0);
  EXPECT_EQ(FileSizeOf(Utf8ToGb18030((program.Folder / "folder").string())), 0);
}

}  // namespace
}  // namespace tavikon
