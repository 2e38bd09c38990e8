/*
 * Checks file calls that have the names and constants of the Win32 API but report errno values.
 * CreateFileA yields a handle for the other calls, a failure shows as a marker value or false, and
 * GetLastError then tells the cause, so it is read right after the call it belongs to. Paths go in
 * as GB18030, while the helpers that look at the disk afterwards take UTF-8. Tests that touch the
 * disk each work in a temporary folder of their own.
 */
#include "platform/Files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/Gb18030.h"
#include "platform/tests/TestSupport.h"

namespace tavikon {
namespace {

using test::Exists;
using test::ReadBytes;
using test::TTempFolder;
using test::WriteBytes;

// Each row checks the file after the call as well as the result, so a mode that reports the right
// error but harms the file still fails. CREATE_NEW over an existing file must give EEXIST and
// leave "old" in place.
TEST(Files, CreationModesKeepTheirPromises) {
  struct Case {
    const char* name;
    bool fileExists;
    uint32_t access, creation;
    uint32_t error;         // 0: the open succeeds
    const char* contentAfter;  // nullptr: no file afterwards
  };
  for (const Case& c : std::initializer_list<Case>{
           {"create new over an existing file", true, GENERIC_WRITE, CREATE_NEW, EEXIST, "old"},
           {"create new", false, GENERIC_WRITE, CREATE_NEW, 0, ""},
           {"open a missing file", false, GENERIC_READ, OPEN_EXISTING, ENOENT, nullptr},
           {"open an existing file", true, GENERIC_WRITE, OPEN_EXISTING, 0, "old"},
           {"create always truncates", true, GENERIC_WRITE, CREATE_ALWAYS, 0, ""},
           {"open always keeps", true, GENERIC_WRITE, OPEN_ALWAYS, 0, "old"},
           {"truncate a missing file", false, GENERIC_WRITE, TRUNCATE_EXISTING, ENOENT, nullptr},
       }) {
    // The checks below do not name their row, so the trace does it for them.
    SCOPED_TRACE(c.name);
    TTempFolder folder;
    std::string path = folder / "file";
    if (c.fileExists) WriteBytes(path, "old");
    THandle handle = CreateFileA(path, c.access, 0, c.creation, FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(handle == INVALID_HANDLE_VALUE, c.error != 0);
    if (c.error) {
      EXPECT_EQ(GetLastError(), c.error);
    } else {
      EXPECT_TRUE(CloseHandle(handle));
    }
    EXPECT_EQ(Exists(path), c.contentAfter != nullptr);
    if (c.contentAfter) {
      EXPECT_EQ(ReadBytes(path), c.contentAfter);
    }
  }
}

// The holder asked for share mode 0, so what the second caller offers to share makes no
// difference: both modes get EBUSY until the handle is closed.
TEST(Files, ShareModeZeroKeepsOthersOutUntilClosed) {
  TTempFolder folder;
  std::string path = folder / "held";
  WriteBytes(path, "content");
  THandle held = CreateFileA(path, GENERIC_READ, 0, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  for (uint32_t shareMode : {0u, FILE_SHARE_READ | FILE_SHARE_WRITE}) {
    EXPECT_EQ(CreateFileA(path, GENERIC_WRITE, shareMode, CREATE_ALWAYS, 0), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<uint32_t>(EBUSY));
  }
  // ReadBytes opens the file through a plain stream and succeeds, so the hold binds callers of
  // CreateFileA and not every reader of the file.
  EXPECT_EQ(ReadBytes(path), "content");  // the refused CREATE_ALWAYS truncated nothing
  CloseHandle(held);
  THandle again = CreateFileA(path, GENERIC_READ, 0, OPEN_EXISTING, 0);
  EXPECT_NE(again, INVALID_HANDLE_VALUE);
  CloseHandle(again);
}

TEST(Files, FoldersAndPipesAreRefusedWithoutWaiting) {
  TTempFolder folder;
  // An empty name leaves a path that ends in a slash, which is the folder itself.
  EXPECT_EQ(CreateFileA(folder / "", GENERIC_READ, 0, OPEN_EXISTING, 0), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<uint32_t>(EISDIR));
  // Writing to a pipe nobody reads would wait forever for a reader.
  std::string pipe = folder / "pipe";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_EQ(CreateFileA(pipe, GENERIC_WRITE, 0, OPEN_EXISTING, 0), INVALID_HANDLE_VALUE);
  // ENXIO is what POSIX gives for a non-blocking, write-only open of a pipe without a reader.
  EXPECT_EQ(GetLastError(), static_cast<uint32_t>(ENXIO));
}

// The file is written through its GB18030 name and read back through the UTF-8 one, so the two
// meet only if the name was converted on the way to the disk.
TEST(Files, PathsAreGb18030) {
  TTempFolder folder;
  std::string utf8 = folder / "视频.flv";
  THandle handle = CreateFileA(Utf8ToGb18030(utf8), GENERIC_WRITE, 0, CREATE_NEW, 0);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  uint32_t written = 0;
  EXPECT_TRUE(WriteFile(handle, "abc", 3, written));
  EXPECT_EQ(written, 3u);
  CloseHandle(handle);
  EXPECT_EQ(ReadBytes(utf8), "abc");
  EXPECT_TRUE(DeleteFileA(Utf8ToGb18030(utf8)));
  EXPECT_FALSE(Exists(utf8));
  // The second delete finds nothing, which shows that a missing file is a failure and not a silent
  // success.
  EXPECT_FALSE(DeleteFileA(Utf8ToGb18030(utf8)));
  EXPECT_EQ(GetLastError(), static_cast<uint32_t>(ENOENT));
}

TEST(Files, SeeksAndSizesAre32Bit) {
  TTempFolder folder;
  std::string path = folder / "sparse";
  WriteBytes(path, "");
  THandle handle = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING, 0);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);

  EXPECT_EQ(SetFilePointer(handle, 1024, nullptr, FILE_BEGIN), 1024u);
  // 2^31 as a distance without a high part is negative.
  EXPECT_EQ(SetFilePointer(handle, static_cast<int32_t>(0x80000000u), nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
  // Counted from FILE_BEGIN, -2147483648 lies before the start of the file.
  EXPECT_EQ(GetLastError(), static_cast<uint32_t>(EINVAL));

  struct Case { uint64_t size; uint32_t low; uint32_t error; };
  for (const Case& c : std::initializer_list<Case>{
           {1500, 1500, 0},
           {(uint64_t{1} << 32) + 1500, 1500, 0},               // only the low 32 bits
           {0xFFFFFFFFu, INVALID_FILE_SIZE, EFBIG},             // cannot be told from a failure
       }) {
    // The handle goes straight to ftruncate, so THandle has to remain a POSIX file descriptor.
    // Growing a file this way writes no data, which keeps the row of more than 4 GiB cheap on file
    // systems with sparse files.
    ASSERT_EQ(ftruncate(handle, static_cast<off_t>(c.size)), 0);
    // Cleared first, so that the error read below can only come from GetFileSize. For a size of
    // 0xFFFFFFFF the returned number equals the failure marker, and the error has to settle what
    // it means.
    SetLastError(0);
    EXPECT_EQ(GetFileSize(handle, nullptr), c.low) << c.size;
    EXPECT_EQ(GetLastError(), c.error) << c.size;
    uint32_t high = 0;
    // With room for the high part the whole size comes back: 2^32 + 1500 gives high 1 and low
    // 1500, and 0xFFFFFFFF is then a plain low part with high 0.
    EXPECT_EQ(GetFileSize(handle, &high), static_cast<uint32_t>(c.size));
    EXPECT_EQ(high, static_cast<uint32_t>(c.size >> 32));
  }
  CloseHandle(handle);
}

TEST(Files, MessagesAreTheSystemsTextWithALineBreak) {
  char buffer[1000];
  // The returned length counts the line break but no closing zero, and 0 means that no message was
  // written.
  uint32_t length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, ENOENT, 0, buffer, sizeof buffer);
  EXPECT_EQ(std::string(buffer, length), std::string(strerror(ENOENT)) + "\n");
  // No text for a code the system does not know, nor for one that does not fit.
  EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, 4242, 0, buffer, sizeof buffer), 0u);
  EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, ENOENT, 0, buffer, 5), 0u);
}

}  // namespace
}  // namespace tavikon
