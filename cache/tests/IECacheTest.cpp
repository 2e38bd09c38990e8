// The enumerator against a fake URL-cache library that serves canned records.

#include "cache/IECache.h"

#include <gtest/gtest.h>

#include "fake/FakeWinInet.h"

namespace tavikon {
namespace {

// A Windows FILETIME, counted in steps of 100 nanoseconds since 1 January 1601 UTC. Converted to
// days since 30 December 1899 it is 45000.5, the half day being noon.
constexpr uint64_t Noon15March2023Utc = 133233552000000000;

// Every test starts with the complete fake library selected and with no records in it. The fake's
// state is shared by the whole process, so a test that skipped this reset would see the records
// and error settings of an earlier one.
class IECacheTest : public ::testing::Test {
 protected:
  // The time zone is set before any time is converted, and tzset() makes the C library take it up.
  // With UTC as local time the expected times hold on every machine. Overriding the path also
  // drops an earlier successful probe, which a test with a missing library could otherwise
  // inherit.
  void SetUp() override {
    setenv("TZ", "UTC0", 1);
    tzset();
    OverrideWinInetLibraryPath(FAKE_WININET_PATH);
    FakeWinInetReset();
  }

  // The size is given as two 32-bit halves, low half first, so 1000 and 0 mean 1000 bytes. The 17
  // is the length of the header text: 15 characters and the CR LF.
  static void Add(const char* url, const char* file) {
    TFakeRecord record = {url, file, 1000, 0, Noon15March2023Utc, "HTTP/1.1 200 OK\r\n", 17, "flv",
                          NORMAL_CACHE_ENTRY};
    FakeWinInetAdd(&record);
  }
};

// The set of kinds and the library's mask use different bits. The default set is 125, six bits
// with bit 1 left out, and becomes 0x300035, also six bits. Adding the stable, sparse and OCX
// kinds adds 0x30002 and gives 0x330037.
TEST_F(IECacheTest, MaskFollowsTheSetOfKinds) {
  TIECache cache;
  EXPECT_EQ(cache.FilterOptions().Bits(), 125);
  EXPECT_EQ(cache.FilterMask(), 0x300035u);
  EXPECT_EQ(cache.SearchPattern(), spAll);
  struct Case { TFilterOptions options; uint32_t mask; };
  for (const Case& c : std::initializer_list<Case>{
           {{}, 0},
           {DefaultFilterOptions, 0x300035},
           {{NORMAL_ENTRY, STABLE_ENTRY, STICKY_ENTRY, COOKIE_ENTRY, URLHISTORY_ENTRY, TRACK_OFFLINE_ENTRY,
             TRACK_ONLINE_ENTRY, SPARSE_ENTRY, OCX_ENTRY},
            0x330037},
           {{STABLE_ENTRY}, 0x2},
       }) {
    // The same cache object serves all cases, so they also show that a new set replaces the old
    // one: after 0x330037, STABLE_ENTRY alone gives just 0x2.
    cache.SetFilterOptions(c.options);
    EXPECT_EQ(cache.FilterMask(), c.mask) << c.options.Bits();
  }
}

TEST_F(IECacheTest, HandsPatternAndMaskToTheLibrary) {
  Add("http://a/1.flv", "/c/1.flv");
  struct Case { TSearchPattern pattern; bool isNull; const char* text; };
  for (const Case& c : std::initializer_list<Case>{
           {spAll, true, ""},
           {spUrl, false, ""},  // an empty string, which is not the same as none
           {spCookies, false, "Cookie:"},
           {spHistory, false, "Visited:"},
       }) {
    TIECache cache;
    cache.SetSearchPattern(c.pattern);
    ASSERT_EQ(cache.FindFirst(0), 0u);
    // The null flag is checked apart from the text because the recorded text is empty for spAll as
    // well as for spUrl; the text alone could not tell the two apart.
    EXPECT_EQ(FakeWinInetCalls()->PatternWasNull, c.isNull) << c.pattern;
    EXPECT_STREQ(FakeWinInetCalls()->Pattern, c.text);
    EXPECT_EQ(FakeWinInetCalls()->Filter, 0x300035u);
  }
}

TEST_F(IECacheTest, LoadsEachRecordAndKeepsTheLastAtTheEnd) {
  // The size has 5 in its low half and 1 in its high half, so it is 4294967296 + 5 = 4294967301
  // bytes. The header length of 13 covers the NUL and the text behind it, and the two type flags
  // add up to 1 + 4 = 5.
  TFakeRecord big = {"http://v.example.com/big.flv", "/c/AB/big[1].flv", 5, 1, Noon15March2023Utc,
                     "Header\0hidden", 13, "flv", NORMAL_CACHE_ENTRY | STICKY_CACHE_ENTRY};
  FakeWinInetAdd(&big);
  Add("http://v.example.com/last.flv", "/c/AB/last[1].flv");
  TIECache cache;
  ASSERT_EQ(cache.FindFirst(0), 0u);
  const TEntryInfo& entry = cache.EntryInfo();
  EXPECT_EQ(entry.SourceUrlName, "http://v.example.com/big.flv");
  EXPECT_EQ(entry.LocalFileName, "/c/AB/big[1].flv");
  EXPECT_EQ(entry.Size, 4294967301u);
  EXPECT_EQ(entry.HeaderInfo, "Header");  // cut at the NUL
  EXPECT_EQ(entry.FileExtension, "flv");
  EXPECT_EQ(entry.CacheEntryType, 5u);
  EXPECT_DOUBLE_EQ(entry.LastAccessTime, 45000.5);

  ASSERT_EQ(cache.FindNext(), 0u);
  EXPECT_EQ(cache.EntryInfo().SourceUrlName, "http://v.example.com/last.flv");
  // A copy, not a reference: a reference would show whatever FindNext() left in the entry, and the
  // comparison below would prove nothing.
  const TEntryInfo last = cache.EntryInfo();
  // 259 is the Windows code ERROR_NO_MORE_ITEMS, the normal end of a walk.
  EXPECT_EQ(cache.FindNext(), 259u);
  EXPECT_EQ(cache.EntryInfo(), last);
  // The exhausted enumeration is handed back to the library at once.
  EXPECT_EQ(FakeWinInetCalls()->OpenEnumerations, 0);
}

TEST_F(IECacheTest, FailedStepsLeaveTheCurrentEntry) {
  Add("http://v.example.com/1.flv", "/c/AB/1[1].flv");
  TIECache cache;
  ASSERT_EQ(cache.FindFirst(0), 0u);
  const TEntryInfo first = cache.EntryInfo();

  // Nothing matches: the library's code comes back and the entry stays.
  FakeWinInetReset();
  EXPECT_EQ(cache.FindFirst(0), 259u);
  EXPECT_EQ(cache.EntryInfo(), first);

  // A failed delete keeps the entry; a successful one of any URL empties it.
  FakeWinInetSetDeleteError(ERROR_FILE_NOT_FOUND);
  // The code 2 is ERROR_FILE_NOT_FOUND as set on the fake, passed on unchanged.
  EXPECT_EQ(cache.DeleteEntry("http://v.example.com/other"), 2u);
  EXPECT_EQ(cache.EntryInfo(), first);
  FakeWinInetSetDeleteError(0);
  EXPECT_EQ(cache.DeleteEntry("http://v.example.com/other"), 0u);
  EXPECT_EQ(cache.EntryInfo(), TEntryInfo());
}

TEST_F(IECacheTest, EndsEnumerationsItNoLongerWalks) {
  Add("http://v.example.com/1.flv", "/c/AB/1[1].flv");
  Add("http://v.example.com/2.flv", "/c/AB/2[1].flv");
  {
    TIECache cache;
    ASSERT_EQ(cache.FindFirst(0), 0u);
    ASSERT_EQ(cache.FindFirst(0), 0u);  // a new walk replaces the old one
    // One open enumeration, not two: the second FindFirst() closed the handle of the first. The
    // count of 0 after the block shows that the destructor closes the one still open.
    EXPECT_EQ(FakeWinInetCalls()->OpenEnumerations, 1);
  }
  EXPECT_EQ(FakeWinInetCalls()->OpenEnumerations, 0);
}

TEST_F(IECacheTest, WithoutTheLibraryFindsNothingAndDeletesNothing) {
  Add("http://v.example.com/1.flv", "/c/AB/1[1].flv");
  // Two ways to be without the library: no file at the path, and a library that does not pass the
  // probe's check of its exports. Both must look the same to the caller.
  for (const char* path : {"/nonexistent/libwininet.so", FAKE_WININET_INCOMPLETE_PATH}) {
    OverrideWinInetLibraryPath(path);
    TIECache cache;
    EXPECT_FALSE(cache.LibraryFound()) << path;
    EXPECT_FALSE(WinInetFound());
    EXPECT_EQ(cache.FindFirst(0), 2u);
    EXPECT_EQ(cache.FindNext(), 2u);
    // Without the library DeleteEntry() returns 0, the same code as for success, although the
    // library's delete was not called. The finds return 2 instead, so 0 from a delete does not
    // prove that an entry is gone.
    EXPECT_EQ(cache.DeleteEntry("http://v.example.com/1.flv"), 0u);
    EXPECT_EQ(FakeWinInetCalls()->DeleteCalls, 0);
    EXPECT_EQ(cache.EntryInfo(), TEntryInfo());
  }
  // A library that turns up later is found by the next call.
  OverrideWinInetLibraryPath(FAKE_WININET_PATH);
  TIECache cache;
  // No explicit probe comes before this call: FindFirst() probes by itself, which is why
  // WinInetFound() is true right after it.
  EXPECT_EQ(cache.FindFirst(0), 0u);
  EXPECT_TRUE(WinInetFound());
}

}  // namespace
}  // namespace tavikon
