// The WinINet interface as callers use it: the two-call buffer protocol,
// search patterns and filter masks, error codes, and which container is used.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <thread>

#include "Files.h"
#include "Msiecf.h"
#include "TempFolder.h"
#include "Workout.h"

namespace tavikon::urlcache::testing {
namespace {

namespace fs = std::filesystem;

// Each test gets its own container, because gtest builds a new fixture object per test and SetUp
// points TAVIKON_URLCACHE at that object's FContainer. The variable belongs to the whole process
// and stays set afterwards, so a test outside this fixture must set or unset it itself, as the
// ContainerChoiceTest cases do.
class ProtocolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TAVIKON_URLCACHE", FContainer.Path().c_str(), 1);
    WriteFile(FSource, "cached bytes");
  }

  // With withFile false the file name is null, which is how the history and cookie entries below
  // are made. A failed ASSERT_TRUE leaves only this helper, so the calling test carries on after
  // it.
  void Commit(const char* url, DWORD type, bool withFile = true) {
    ASSERT_TRUE(CommitUrlCacheEntryA(url, withFile ? FSource.c_str() : nullptr, FILETIME{}, FILETIME{}, type,
                                     nullptr, 0, nullptr, nullptr))
        << url << ": " << GetLastError();
  }

  // Returning a set makes the comparison independent of enumeration order; it also hides an entry
  // that is listed twice.
  std::set<std::string> Urls(const char* pattern, DWORD filter) {
    std::set<std::string> urls;
    for (const auto& e : ListEntries(pattern, filter)) urls.insert(e.Url);
    return urls;
  }

  TTempFolder FContainer;
  TTempFolder FSources;
  // Must stay declared after FSources: members are initialized in declaration order and this
  // initializer uses that folder.
  std::string FSource = FSources / "source.bin";
};

TEST_F(ProtocolTest, TwoCallsFirstForTheSizeThenForTheEntry) {
  Commit("http://a.example/one.flv", 0);
  Commit("http://a.example/two.flv", 0);
  Commit("http://a.example/three.flv", 0);
  std::vector<std::string> order;
  // The enumeration order is recorded here and compared with later, so the test does not assume
  // that entries come back in the order they were committed.
  for (const auto& e : ListEntries(nullptr, 0)) order.push_back(e.Url);
  ASSERT_EQ(order.size(), 3u);

  DWORD size = 0;
  // A null buffer of size 0 fails, but leaves the needed byte count in size. That count exceeds
  // the bare structure because the entry's strings are stored behind it.
  EXPECT_EQ(FindFirstUrlCacheEntryExA(nullptr, 0, 0, 0, nullptr, &size, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  ASSERT_GT(size, sizeof(INTERNET_CACHE_ENTRY_INFOA));

  // Elements of uint64_t give the structure eight-byte alignment, and the extra one covers the
  // remainder of the division: a size of 100 gives 13 elements, or 104 bytes.
  std::vector<uint64_t> storage(size / 8 + 1);
  auto* info = reinterpret_cast<INTERNET_CACHE_ENTRY_INFOA*>(storage.data());
  // One byte too few must fail just like no buffer at all, and the needed size is written back
  // over the value passed in.
  DWORD tooSmall = size - 1;
  EXPECT_EQ(FindFirstUrlCacheEntryExA(nullptr, 0, 0, 0, info, &tooSmall, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(tooSmall, size);

  // The failed calls returned no handle, so this one starts the search and delivers its first
  // entry at once.
  HANDLE handle = FindFirstUrlCacheEntryExA(nullptr, 0, 0, 0, info, &size, nullptr, nullptr, nullptr);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(info->dwStructSize, sizeof(INTERNET_CACHE_ENTRY_INFOA));
  const char* begin = reinterpret_cast<const char*>(info);
  // Both strings must lie inside the caller's buffer: not before the end of the structure, and
  // with their terminating zero within the reported size. One allocation therefore holds the whole
  // entry.
  for (const char* text : {info->lpszSourceUrlName, info->lpszLocalFileName}) {
    ASSERT_NE(text, nullptr);
    EXPECT_GE(text, begin + sizeof(*info));
    EXPECT_LE(text + strlen(text) + 1, begin + size);
  }
  EXPECT_EQ(info->lpszSourceUrlName, order[0]);

  // Asking for the size again and again does not move on.
  DWORD nextSize = 0;
  EXPECT_FALSE(FindNextUrlCacheEntryExA(handle, nullptr, &nextSize, nullptr, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  DWORD again = 0;
  EXPECT_FALSE(FindNextUrlCacheEntryExA(handle, nullptr, &again, nullptr, nullptr, nullptr));
  EXPECT_EQ(again, nextSize);
  // Assigning may reallocate the storage, so info has to be taken again afterwards; the first
  // entry's strings are gone from here on.
  storage.assign(nextSize / 8 + 1, 0);
  info = reinterpret_cast<INTERNET_CACHE_ENTRY_INFOA*>(storage.data());
  ASSERT_TRUE(FindNextUrlCacheEntryExA(handle, info, &nextSize, nullptr, nullptr, nullptr));
  EXPECT_EQ(info->lpszSourceUrlName, order[1]);
  ASSERT_TRUE(FindNextUrlCacheEntryExA(handle, info, &nextSize, nullptr, nullptr, nullptr));
  EXPECT_EQ(info->lpszSourceUrlName, order[2]);

  DWORD last = 0;
  // At the end the error is ERROR_NO_MORE_ITEMS even though no buffer was given, so a caller that
  // asks for the size first can tell the end from a buffer that is too small.
  EXPECT_FALSE(FindNextUrlCacheEntryExA(handle, nullptr, &last, nullptr, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_MORE_ITEMS));
  EXPECT_TRUE(FindCloseUrlCache(handle));
  // Once closed, the handle is refused like one that was never issued.
  EXPECT_FALSE(FindNextUrlCacheEntryExA(handle, info, &nextSize, nullptr, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
}

// Pattern distinguishes null from an empty string: null selects every entry, while "" selects only
// those without a prefix such as "Visited:" or "Cookie:".
struct TSelectionCase {
  const char* Name;
  const char* Pattern;
  DWORD Filter;
  std::set<std::string> Expected;
};

TEST_F(ProtocolTest, PatternAndFilterSelectEntries) {
  Commit("http://a.example/v.flv", 0);
  Commit("http://b.example/s.swf", STICKY_CACHE_ENTRY);
  Commit("Visited: me@http://c.example/", 0, false);
  Commit("Cookie:me@c.example/", 0, false);
  Commit("http://e.example/track", TRACK_OFFLINE_CACHE_ENTRY);
  const std::string a = "http://a.example/v.flv", b = "http://b.example/s.swf", c = "Visited: me@http://c.example/",
                    d = "Cookie:me@c.example/", e = "http://e.example/track";
  // A filter of 0 selects by pattern alone; otherwise an entry needs a bit in common with the
  // filter. The "Visited:" entry was committed with type 0 and is still found by
  // URLHISTORY_CACHE_ENTRY, so an entry's type is not merely what the caller passed.
  const TSelectionCase cases[] = {
      {"no pattern, no filter: everything", nullptr, 0, {a, b, c, d, e}},
      {"empty pattern: plain URLs only", "", 0, {a, b, e}},
      {"history prefix", "Visited:", 0, {c}},
      {"cookie prefix", "Cookie:", 0, {d}},
      {"the scan's own filter", "", 0x300035, {a, b, e}},
      {"a bit only one entry has", nullptr, STICKY_CACHE_ENTRY, {b}},
      {"history bit", nullptr, URLHISTORY_CACHE_ENTRY, {c}},
      {"a bit no entry has", nullptr, STABLE_CACHE_ENTRY, {}},
      {"pattern and filter together", "", TRACK_OFFLINE_CACHE_ENTRY, {e}},
  };
  // Inside the loop c is the case and hides the URL string of the same name.
  for (const auto& c : cases) EXPECT_EQ(Urls(c.Pattern, c.Filter), c.Expected) << c.Name;
}

// Call is stored rather than run while the table is built, so that the loop can read the error
// code directly after each call.
struct TErrorCase {
  const char* Name;
  std::function<bool()> Call;
  DWORD Expected;
};

TEST_F(ProtocolTest, FailuresLeaveWindowsErrorCodes) {
  // This entry keeps the container from being empty, so the "Cookie:" search below fails for want
  // of a match; the thread at the end deletes it.
  Commit("http://a.example/v.flv", 0);
  DWORD size = 0;
  // The address of this local serves as a handle: a valid pointer, but not one the library gave
  // out.
  int notAHandle = 0;
  const TErrorCase cases[] = {
      {"delete of an unknown URL", [] { return DeleteUrlCacheEntryA("http://nowhere.example/"); }, ERROR_FILE_NOT_FOUND},
      {"delete without a URL", [] { return DeleteUrlCacheEntryA(nullptr); }, ERROR_INVALID_PARAMETER},
      {"commit without a URL",
       [&] { return CommitUrlCacheEntryA(nullptr, FSource.c_str(), {}, {}, 0, nullptr, 0, nullptr, nullptr); },
       ERROR_INVALID_PARAMETER},
      {"commit of a missing file",
       [&] {
         return CommitUrlCacheEntryA("http://a.example/x", (FSources / "missing").c_str(), {}, {}, 0, nullptr, 0,
                                     nullptr, nullptr);
       },
       ERROR_FILE_NOT_FOUND},
      {"commit of a folder",
       [&] {
         // The path exists but names a folder, which gives a different code from the missing file
         // above.
         return CommitUrlCacheEntryA("http://a.example/x", FSources.Path().c_str(), {}, {}, 0, nullptr, 0, nullptr,
                                     nullptr);
       },
       ERROR_ACCESS_DENIED},
      {"next on a handle never issued",
       [&] { return FindNextUrlCacheEntryExA(&notAHandle, nullptr, &size, nullptr, nullptr, nullptr); },
       ERROR_INVALID_HANDLE},
      {"close of a handle never issued", [&] { return FindCloseUrlCache(&notAHandle); }, ERROR_INVALID_HANDLE},
      {"first without a size",
       [] { return FindFirstUrlCacheEntryExA(nullptr, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr) != nullptr; },
       ERROR_INVALID_PARAMETER},
      {"first in a cache group",
       [&] { return FindFirstUrlCacheEntryExA(nullptr, 0, 0, 7, nullptr, &size, nullptr, nullptr, nullptr) != nullptr; },
       ERROR_NO_MORE_ITEMS},
      {"first when nothing matches",
       [&] {
         // Having no match is reported by the first call itself, as a null handle with
         // ERROR_NO_MORE_ITEMS, although the size passed would be too small for an entry as well.
         return FindFirstUrlCacheEntryExA("Cookie:", 0, 0, 0, nullptr, &size, nullptr, nullptr, nullptr) != nullptr;
       },
       ERROR_NO_MORE_ITEMS},
      {"groups: none to find", [] { return FindFirstUrlCacheGroup(0, 0, nullptr, 0, nullptr, nullptr) != nullptr; },
       ERROR_NO_MORE_ITEMS},
      {"groups: no such group",
       [&] { return GetUrlCacheGroupAttributeA(1, 0, 0, nullptr, &size, nullptr); }, ERROR_FILE_NOT_FOUND},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(c.Call()) << c.Name;
    EXPECT_EQ(GetLastError(), c.Expected) << c.Name;
  }
  // Success clears it, and each thread has its own.
  ASSERT_FALSE(DeleteUrlCacheEntryA("http://nowhere.example/"));
  // The new thread starts without an error, and its successful delete must not disturb the code
  // that the failed delete left in this thread. Joining first makes sure the delete has happened
  // before that code is read.
  std::thread([] {
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));
    ASSERT_TRUE(DeleteUrlCacheEntryA("http://a.example/v.flv"));
  }).join();
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
  EXPECT_TRUE(ListEntries(nullptr, 0).empty());
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_MORE_ITEMS));
}

// A chosen folder that is missing is a new container, made empty on first
// use as the default one is: before, every entry the browser kept was
// refused with "path not found".
TEST(ContainerChoiceTest, MissingChosenFolderIsCreatedEmptyOnFirstUse) {
  TTempFolder root;
  // Two levels are missing, "gone" and the container below it, so the parent folder has to be made
  // as well.
  std::string missing = root / "gone/Content.IE5";
  setenv("TAVIKON_URLCACHE", missing.c_str(), 1);
  DWORD error = 0;
  // An empty list alone does not tell an empty container from a failed search; the error code
  // does. Further down the list is empty too, but with ERROR_PATH_NOT_FOUND.
  EXPECT_TRUE(ListEntries(nullptr, 0, &error).empty());
  EXPECT_EQ(error, DWORD(ERROR_NO_MORE_ITEMS));
  EXPECT_TRUE(fs::exists(missing + "/index.dat"));
  std::string source = root / "source";
  WriteFile(source, "x");
  EXPECT_TRUE(CommitUrlCacheEntryA("http://a.example/", source.c_str(), {}, {}, 0, nullptr, 0, nullptr, nullptr))
      << GetLastError();
  // A name that leads through a file cannot be made: the library says so.
  WriteFile(root / "file", "x");
  setenv("TAVIKON_URLCACHE", (root / "file/Content.IE5").c_str(), 1);
  EXPECT_TRUE(ListEntries(nullptr, 0, &error).empty());
  EXPECT_EQ(error, DWORD(ERROR_PATH_NOT_FOUND));
  // The source file still exists, so the error can only concern the container's path.
  EXPECT_FALSE(CommitUrlCacheEntryA("http://a.example/", source.c_str(), {}, {}, 0, nullptr, 0, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
}

TEST(ContainerChoiceTest, DefaultContainerIsCreatedEmptyOnFirstUse) {
  TTempFolder home;
  // Earlier tests leave the variable set, and it would take precedence over the default.
  // XDG_CACHE_HOME then moves the default below a temporary folder, away from the user's own
  // cache.
  unsetenv("TAVIKON_URLCACHE");
  setenv("XDG_CACHE_HOME", home.Path().c_str(), 1);
  DWORD error = 0;
  EXPECT_TRUE(ListEntries(nullptr, 0, &error).empty());
  EXPECT_EQ(error, DWORD(ERROR_NO_MORE_ITEMS));
  std::string container = home / "tavikon/Content.IE5";
  ASSERT_TRUE(fs::exists(container + "/index.dat"));
  // The length is given because the signature includes its terminating zero: 27 characters and the
  // zero make 28, while a string built from the literal alone would stop at 27.
  EXPECT_EQ(ReadFile(container + "/index.dat").substr(0, 28), std::string("Client UrlCache MMF Ver 5.2\0", 28));
  TExport exported = RunMsiecfExport(container + "/index.dat");
  EXPECT_EQ(exported.ExitCode, 0) << exported.Output;
  EXPECT_TRUE(exported.Records.empty());

  // Later switches of TAVIKON_URLCACHE take effect at the next call.
  TTempFolder other;
  setenv("TAVIKON_URLCACHE", other.Path().c_str(), 1);
  std::string source = other / "source";
  WriteFile(source, "x");
  ASSERT_TRUE(CommitUrlCacheEntryA("http://a.example/v.flv", source.c_str(), {}, {}, 0, nullptr, 0, nullptr, nullptr));
  EXPECT_EQ(ListEntries(nullptr, 0).size(), 1u);
  // Without the variable the default container is used again. It is still empty, as the entry went
  // into the other folder.
  unsetenv("TAVIKON_URLCACHE");
  EXPECT_TRUE(ListEntries(nullptr, 0).empty());
}

TEST(ContainerChoiceTest, PathsComeBackInTheSystemCodePage) {
  // The folder name on disk is UTF-8; the library's texts are GB18030, where
  // a character GBK lacks has four bytes.
  TTempFolder root;
  // Both strings name the same folder. For example, ö is C3 B6 in UTF-8 but 81 30 8B 32 in
  // GB18030.
  std::string containerUtf8 = root / "\xE7\xBC\x93\xE5\xAD\x98 j\xC3\xB6rg \xF0\x9F\x98\x80";  // 缓存 jörg 😀
  std::string containerGb18030 = root / "\xBB\xBA\xB4\xE6 j\x81\x30\x8B\x32rg \x94\x39\xFC\x36";
  fs::create_directories(containerUtf8);
  setenv("TAVIKON_URLCACHE", containerUtf8.c_str(), 1);
  // One file, spelled twice: the test creates it by its UTF-8 name and hands the library the
  // GB18030 one.
  std::string sourceUtf8 = containerUtf8 + "/source", sourceGb18030 = containerGb18030 + "/source";
  WriteFile(sourceUtf8, "x");
  ASSERT_TRUE(CommitUrlCacheEntryA("http://a.example/v.flv", sourceGb18030.c_str(), {}, {}, 0, nullptr, 0, nullptr, nullptr))
      << GetLastError();
  auto listed = ListEntries(nullptr, 0);
  ASSERT_EQ(listed.size(), 1u);
  // Searching backwards from position 0 can match only at the start, so this checks for a prefix.
  ASSERT_EQ(listed[0].LocalFileName.rfind(containerGb18030 + "/", 0), 0u) << listed[0].LocalFileName;
  // The returned path cannot be opened as it stands, so its GB18030 prefix is exchanged for the
  // UTF-8 one and the rest is kept unchanged.
  EXPECT_TRUE(fs::exists(containerUtf8 + listed[0].LocalFileName.substr(containerGb18030.size())));
}

}  // namespace
}  // namespace tavikon::urlcache::testing
