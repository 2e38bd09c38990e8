// The scan: from the cache through the filter to Check.htm, ListPageText and
// the browser.

#include "cache/ListScan.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "cache/LinkArgument.h"
#include "cache/PageFile.h"
#include "fake/UseFakeWinInet.h"
#include "platform/Error.h"
#include "platform/Gb18030.h"

namespace tavikon {
namespace {

namespace fs = std::filesystem;

// The address the scan opens before it shows its page. It is compared byte for byte, so the blanks
// inside it matter.
const char* const BlackPage = "about:<html> <body bgcolor=\"black\"> </body> </html>";

// Keeps each address in the order of the calls, so a test can check both what was shown and in
// which order. The height is fixed, so every run of the scan gets the same value.
class TRecordingBrowser : public IBrowser {
 public:
  void Navigate(const std::string& addressUtf8) override { Addresses.push_back(addressUtf8); }
  void GoBack() override {}
  int Height() const override { return 301; }
  std::vector<std::string> Addresses;
};

class TRecordingTitle : public ITitle {
 public:
  void SetTitle(const std::string& textUtf8) override { Titles.push_back(textUtf8); }
  std::vector<std::string> Titles;
};

// Binary mode keeps the bytes as they are in the file, which the byte-for-byte comparisons need. A
// file that cannot be opened gives an empty string, not an error.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The search goes on behind the inserted text, so a replacement that itself contains the searched
// text is not replaced again. The searched text must not be empty: it would be found at every
// position and the loop would not end.
void Replace(std::string& text, const std::string& what, const std::string& with) {
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
}

// Counts CR LF pairs, so a bare LF does not count and neither does a last line without an ending:
// "a\r\nb" is one line here.
size_t CountLines(const std::string& text) {
  size_t lines = 0;
  for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2)) ++lines;
  return lines;
}

// Follows as the window would list them.
class TFakeFollows : public IFollowList {
 public:
  // Hands out the public vector in its order, so a test sets up the follows by assigning to it,
  // even between two scans.
  std::vector<TFollowSummary> FollowSummaries() const override { return Follows; }
  bool StopFollow(uint64_t) override { return false; }
  std::vector<TFollowSummary> Follows;
};

// Runs the whole scan with a fake cache library, a recording browser and title, and a real program
// folder under /tmp. The filter and the shared state live as long as the test, so a second scan
// finds what the first one left in ListPageText.
class ListScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseFakeWinInet();
    char pattern[] = "/tmp/cache_tests.XXXXXX";
    // mkdtemp() writes the generated name into its argument, so the pattern has to be a writable
    // array and not a pointer to a literal.
    FRoot = mkdtemp(pattern);
    // A program folder with a blank and Chinese characters in its name.
    FFolder = FRoot / "程序 目录";
    fs::create_directory(FFolder);
    // AppPath is held in GB18030 and ends in a slash, while FFolder and the addresses given to the
    // browser are UTF-8. The Chinese folder name makes a forgotten conversion show up as a missing
    // file.
    FState.AppPath = Utf8ToGb18030(FFolder.string()) + "/";
  }
  void TearDown() override { fs::remove_all(FRoot); }

  static void Add(const std::string& url, const std::string& file, uint64_t size = 123456) {
    // The record wants the size in two 32-bit halves: the cast keeps the low 32 bits and the shift
    // supplies the high ones. A size of 4294967301 would become 5 and 1.
    TFakeRecord record = {url.c_str(), file.c_str(), static_cast<DWORD>(size), static_cast<DWORD>(size >> 32),
                          Noon15March2023Utc, "", 0, "", NORMAL_CACHE_ENTRY};
    FakeWinInetAdd(&record);
  }

  void Scan(TBrowserEntries* browsers = nullptr, const IFollowList* follows = nullptr) {
    // Built anew for each scan, so settings a test changes between two scans take effect. A null
    // pointer stands for a scan without other browsers' caches or without follows.
    TScanContext context{FCache, FFilter, FBrowser, FTitle, FState, browsers, follows};
    RefreshList(context);
  }

  fs::path CheckFile() const { return FFolder / "Check.htm"; }
  std::string Page() const { return ReadFile(CheckFile()); }

  fs::path FRoot, FFolder;
  TIECache FCache;
  TFilterSettings FFilter;
  TRecordingBrowser FBrowser;
  TRecordingTitle FTitle;
  TSharedState FState;
};

TEST_F(ListScanTest, WithNothingToListWritesTheNoFilePage) {
  Add("http://v.example.com/page.html", "/c/AB12CD34/page[1].htm");
  // A cache that holds only a web page and a library that cannot be loaded must lead to the same
  // page.
  for (const char* library : {FAKE_WININET_PATH, "/nonexistent/libwininet.so"}) {
    OverrideWinInetLibraryPath(library);
    Scan();
    const std::string page = Page();
    // A page without entries has 35 lines: 14 before the place of the entries and 21 after it. The
    // other line counts in these tests build on these two numbers, with 38 lines for each entry
    // and 22 for each follow.
    EXPECT_EQ(CountLines(page), 35u) << library;
    EXPECT_NE(page.find(Gb18030("-没有搜索到视频文件-")), std::string::npos);
    EXPECT_EQ(page.find("dal://"), std::string::npos);
    EXPECT_EQ(JoinPageLines(FState.ListPageText), page);
  }
}

// A cache whose folder cannot be made or opened lists nothing, and the page
// says why rather than only that no video was found; other failures of the
// walk do not.
TEST_F(ListScanTest, ACacheFolderThatCannotBeUsedIsNamedOnThePage) {
  Add("http://v.example.com/clip.flv", "/c/AB12CD34/clip[1].flv");
  const std::string unusable = Gb18030("-缓存文件夹无法使用（错误 ");
  const struct {
    DWORD Error;
    bool Named;
  } cases[] = {{3, true}, {5, true}, {13, false}};
  // 3 and 5 are the Windows codes for a path not found and for access denied, which concern the
  // folder; 13 is invalid data, which does not.
  for (const auto& c : cases) {
    // Failing from step 0 means that even the first find fails, so the clip added above is not
    // reached.
    FakeWinInetFailFrom(0, c.Error);
    Scan();
    const std::string page = Page();
    // Compares two truth values, so the test fails both when the reason is lacking for 3 or 5 and
    // when it turns up for 13.
    EXPECT_EQ(page.find(unusable + std::to_string(c.Error) + Gb18030("）-")) != std::string::npos, c.Named)
        << c.Error;
    EXPECT_NE(page.find(Gb18030("-没有搜索到视频文件-")), std::string::npos) << c.Error;
  }
}

TEST_F(ListScanTest, OneEntryGivesTheGoldenPage) {
  const std::string cacheDir = Gb18030("/srv/缓存/Content.IE5/AB12CD34");
  Add("http://video.example.com/media/clip.flv?id=42&fmt=flv", cacheDir + "/clip[1].flv");
  // Text from an earlier scan must be replaced, not added to; with this line kept, the size check
  // below would find 74 lines.
  FState.ListPageText = {"left from an earlier scan"};
  Scan();

  // The golden file holds placeholders for the folder and the time, which are filled in before the
  // comparison; the folder goes in as GB18030, the encoding of the page.
  std::string expected = ReadFile(CACHE_GOLDEN_DIR "/OneEntry.htm");
  Replace(expected, "@CACHEDIR@", cacheDir);
  Replace(expected, "@TIME@", "03/15/23 12:00:00");
  EXPECT_EQ(Page(), expected);
  EXPECT_EQ(CountLines(expected), 73u);
  EXPECT_EQ(JoinPageLines(FState.ListPageText), expected);
  EXPECT_EQ(FState.ListPageText.size(), 73u);
  EXPECT_EQ(FTitle.Titles, std::vector<std::string>{"Tavikon"});
  // The black page comes first and the finished file second, so the browser is not sent to
  // Check.htm before it has been written.
  EXPECT_EQ(FBrowser.Addresses, (std::vector<std::string>{BlackPage, FFolder.string() + "/Check.htm"}));
  // Nothing but the page is left in the program folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(FFolder), fs::directory_iterator()), 1);
}

// The follows stand above the entries, in the order the window gives them,
// a waiting one at 0 %; without any the page is the one it always was.
TEST_F(ListScanTest, FollowsStandAboveTheEntriesAndLeaveThePageAsItWasWhenThereAreNone) {
  const std::string cacheDir = Gb18030("/srv/缓存/Content.IE5/AB12CD34");
  Add("http://video.example.com/media/clip.flv?id=42&fmt=flv", cacheDir + "/clip[1].flv");
  TFakeFollows follows;
  // An empty list of follows is passed here rather than none at all; both must give the same
  // golden page.
  Scan(nullptr, &follows);
  std::string expected = ReadFile(CACHE_GOLDEN_DIR "/OneEntry.htm");
  Replace(expected, "@CACHEDIR@", cacheDir);
  Replace(expected, "@TIME@", "03/15/23 12:00:00");
  EXPECT_EQ(Page(), expected);

  // The fields are the id, the UTF-8 title, whether the follow is waiting, the fraction done and
  // the bytes so far.
  follows.Follows = {{7, "某视频标题", false, 0.4265, 12345678}, {12, "下一个", true, 0, 0}};
  Scan(nullptr, &follows);
  expected = ReadFile(CACHE_GOLDEN_DIR "/Follows.htm");
  Replace(expected, "@CACHEDIR@", cacheDir);
  Replace(expected, "@TIME@", "03/15/23 12:00:00");
  EXPECT_EQ(Page(), expected);
  // The entry's page of 73 lines grows by 22 for each of the two follows, to 117.
  EXPECT_EQ(CountLines(expected), 73u + 2 * 22);
  EXPECT_EQ(JoinPageLines(FState.ListPageText), expected);
}

// A title comes from the web: it is escaped, kept on its line and cut to a
// readable length; the percentage never reads 100 before the follow is done.
TEST_F(ListScanTest, AFollowsTitleIsEscapedKeptOnItsLineAndCut) {
  // Each of these characters takes three bytes in UTF-8, so a cut after 40 bytes would split one.
  // The expected text keeps 40 whole characters and adds three dots.
  std::string long50;
  for (int i = 0; i < 50; ++i) long50 += "视";
  std::string cut40;
  for (int i = 0; i < 40; ++i) cut40 += "视";
  struct Case {
    TFollowSummary Follow;
    std::string State;  // UTF-8
    std::string Title;  // UTF-8, as the line shows it
    std::string Size;
  };
  // Percentages are cut down and stop at 99: 0.999 and even 1.0 read 99, and a waiting follow
  // reads 0 whatever its fraction. Sizes are rounded up to units of 1000 bytes, so 999 and 1000
  // give 1, 1001 gives 2 and 0 stays 0. Each line break character becomes one blank, and a byte
  // that is not valid UTF-8 a question mark.
  for (const Case& c : std::initializer_list<Case>{
           {{1, "<script>alert(\"x\")</script>&amp;", false, 0.5, 999}, "正在获取 50%",
            "&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt;&amp;amp;", "1"},
           {{2, "a\r\n<a href=\"del://x/END/\">b", false, 0.999, 1000}, "正在获取 99%",
            "a  &lt;a href=&quot;del://x/END/&quot;&gt;b", "1"},
           {{3, long50, false, 1.0, 1001}, "正在获取 99%", cut40 + "...", "2"},
           {{4, "bad \xff utf-8", true, 0.3, 0}, "等待中 0%", "bad ? utf-8", "0"},
       }) {
    TFakeFollows follows;
    follows.Follows = {c.Follow};
    Scan(nullptr, &follows);
    const TStringList& lines = FState.ListPageText;
    ASSERT_EQ(lines.size(), 35u + 22) << c.Follow.Id;
    // The 14 lines before the list have the indexes 0 to 13, so the first follow starts at index
    // 14 and the number added is the line's place within its block.
    EXPECT_EQ(lines[14 + 2], Gb18030(c.State)) << c.Follow.Id;
    EXPECT_EQ(lines[14 + 5], Gb18030(c.Title)) << c.Follow.Id;
    EXPECT_EQ(lines[14 + 8], c.Size) << c.Follow.Id;
    EXPECT_EQ(lines[14 + 14], "<a href=\"stp://" + std::to_string(c.Follow.Id) + "/END/\">") << c.Follow.Id;
    // No line of it reads as an entry's link to whoever reads the links
    // back out of the page.
    for (const std::string& line : lines)
      for (const char* link : {"<a href=\"prv://", "<a href=\"sav://", "<a href=\"del://"})
        EXPECT_NE(line.rfind(link, 0), 0u) << line;
  }
}

TEST_F(ListScanTest, ListsInCacheOrderAndRepeatsItselfByteForByte) {
  Add("http://a.example/1.flv", "/c/AB/one[1].flv");
  Add("http://a.example/x.txt", "/c/AB/x[1].txt");
  Add("http://a.example/get_video?id=2", "/c/AB/get_video[1]");
  Add("http://a.example/1.flv", "/c/AB/one[1].flv");  // duplicates stay
  Scan();
  const std::string first = Page();
  Scan();
  EXPECT_EQ(Page(), first);
  // Three of the four records are listed, as the text file is left out: 14 + 114 + 21 = 149 lines.
  EXPECT_EQ(CountLines(first), 14u + 3 * 38 + 21);
  const size_t one = first.find("prv:///c/AB/one[1].flv/END/");
  const size_t video = first.find("prv:///c/AB/get_video[1]/END/");
  EXPECT_LT(one, video);
  // Searching on from the get_video entry finds the second copy of one[1].flv, which proves that
  // the duplicate stands in its own place in the cache's order.
  EXPECT_NE(first.find("prv:///c/AB/one[1].flv/END/", video), std::string::npos);
  EXPECT_EQ(first.find("x[1].txt"), std::string::npos);
}

TEST_F(ListScanTest, EscapesWhatTheCacheSuppliesAndKeepsItReadable) {
  const std::string url = Gb18030("http://v.example.com/看%20a+b?a=1&b=\"2\"&c=<3>");
  const std::string path = Gb18030("/c/AB/\"视频\"&<x>+100%[1].flv");
  Add(url, path);
  Scan();
  const TStringList& lines = FState.ListPageText;
  ASSERT_EQ(lines.size(), 73u);
  // In command links "%", "+" and ":" are escaped too, since the browser or
  // the dispatcher would change them; the plain link to the source URL is the
  // browser's.
  const std::string linkPath = Gb18030("/c/AB/&quot;视频&quot;&amp;&lt;x&gt;%2B100%25[1].flv");
  // The "%20" already in the URL becomes "%2520", so that undoing the escape once gives "%20"
  // again and not a blank. The HTML escapes are laid over this, and reading the argument back has
  // to undo both layers.
  const std::string linkUrl = Gb18030("http%3A//v.example.com/看%2520a%2Bb?a=1&amp;b=&quot;2&quot;&amp;c=&lt;3&gt;");
  const std::string escapedUrl = Gb18030("http://v.example.com/看%20a+b?a=1&amp;b=&quot;2&quot;&amp;c=&lt;3&gt;");
  EXPECT_EQ(lines[14 + 1], "<a href=\"prv://" + linkPath + "/END/\">");
  EXPECT_EQ(lines[14 + 6], Gb18030("&quot;视频&quot;&amp;&lt;x&gt;+100%[1].flv"));
  EXPECT_EQ(lines[14 + 20], "<a href=\"sav://" + linkPath + "/END/\">");
  EXPECT_EQ(lines[14 + 25], "<a href=\"del://" + linkUrl + "/END/\">");
  EXPECT_EQ(lines[14 + 30], "<a href=\"" + escapedUrl + "\">");
  // What the actions read back out of the list is the entry's own path and URL.
  EXPECT_EQ(CommandLinkArgumentText(linkPath), path);
  EXPECT_EQ(CommandLinkArgumentText(linkUrl), url);
}

// The limit applies to the raw name. The 37-character name loses seven characters and gains three
// dots, which makes 33. The second name has 33 and stays whole, although its escaped form has 37
// characters and would be cut if the length were taken after escaping.
TEST_F(ListScanTest, ShortensTheNameBeforeEscapingIt) {
  // Counted on the raw name: 37 bytes are cut, 33 with an ampersand stay whole.
  Add("http://a.example/1", "/c/AB/abcdefgh&jklmnopqrstuvwxyz0123456.flv");
  Add("http://a.example/2", "/c/AB/abcdefgh&jklmnopqrstuvwxyz012.flv");
  Scan();
  const TStringList& lines = FState.ListPageText;
  ASSERT_EQ(lines.size(), 14u + 2 * 38 + 21);
  EXPECT_EQ(lines[14 + 6], "abcdefgh&amp;...jkstuvwxyz0123456.flv");
  EXPECT_EQ(lines[14 + 38 + 6], "abcdefgh&amp;jklmnopqrstuvwxyz012.flv");
}

TEST_F(ListScanTest, AnEnumerationErrorEndsTheList) {
  Add("http://a.example/1.flv", "/c/AB/one[1].flv");
  Add("http://a.example/2.flv", "/c/AB/two[1].flv");
  // The first record is still delivered and the step after it fails. The scan does not throw but
  // writes a complete page with the one entry it has: 14 + 38 + 21 lines.
  FakeWinInetFailFrom(1, ERROR_INVALID_DATA);
  Scan();
  EXPECT_EQ(FState.ListPageText.size(), 14u + 38 + 21);
}

TEST_F(ListScanTest, AFailedWriteKeepsTheOldPageAndShowsTheBlackPage) {
  Add("http://a.example/1.flv", "/c/AB/one[1].flv");
  {
    // The block closes the stream, so the old text is on disk before the scan starts and before
    // the file size limit applies.
    std::ofstream old(CheckFile(), std::ios::binary);
    old << "old page";
  }
  // Files may grow to 100 bytes only: the write fails part way (EFBIG).
  signal(SIGXFSZ, SIG_IGN);
  struct rlimit before;
  getrlimit(RLIMIT_FSIZE, &before);
  struct rlimit small = before;
  // Only the soft limit is lowered; the hard one stays, so that an ordinary process may raise the
  // limit again afterwards.
  small.rlim_cur = 100;
  setrlimit(RLIMIT_FSIZE, &small);
  FState.ListPageText = {"left from an earlier scan"};
  try {
    Scan();
    // Records the failure without leaving the test, so the old limit is still put back below.
    ADD_FAILURE() << "the scan went on without its page";
  } catch (const TError& error) {
    EXPECT_NE(std::string(error.what()).find(CheckFile().string()), std::string::npos) << error.what();
    EXPECT_NE(std::string(error.what()).find(strerror(EFBIG)), std::string::npos) << error.what();
  }
  // Put back before anything else is checked, because the limit holds for the whole process and
  // would also hit files written by later tests.
  setrlimit(RLIMIT_FSIZE, &before);
  EXPECT_EQ(Page(), "old page");
  // After a failure the list text is empty: neither the earlier scan's lines nor those of the page
  // that was not written remain, so it does not describe entries that are not on show.
  EXPECT_TRUE(FState.ListPageText.empty());
  EXPECT_EQ(FBrowser.Addresses, std::vector<std::string>{BlackPage});
  // Just the old page is in the folder, so the part that was written before the failure has been
  // removed.
  EXPECT_EQ(std::distance(fs::directory_iterator(FFolder), fs::directory_iterator()), 1);
}

TEST_F(ListScanTest, AProgramFolderThatCannotTakeThePageStopsTheScan) {
  Add("http://a.example/1.flv", "/c/AB/one[1].flv");
  // The folder does not exist, and the scan must not make it but stop with an error, again with
  // only the black page shown.
  FState.AppPath = Utf8ToGb18030((FRoot / "missing").string()) + "/";
  EXPECT_THROW(Scan(), TError);
  EXPECT_TRUE(FState.ListPageText.empty());
  EXPECT_EQ(FBrowser.Addresses, std::vector<std::string>{BlackPage});
}

// The same bad setting gives a normal empty page of 35 lines or an error, depending on whether the
// cache holds an entry to check.
TEST_F(ListScanTest, ABadMinimumSizeStopsTheScanOnlyWhenAnEntryIsChecked) {
  FFilter.SizeFilterOn = true;
  FFilter.MinimumSizeKb = "x";
  Scan();  // no entry, so the minimum is never read
  EXPECT_EQ(FState.ListPageText.size(), 35u);
  Add("http://a.example/1.flv", "/c/AB/one[1].flv");
  EXPECT_THROW(Scan(), TError);
  EXPECT_TRUE(FState.ListPageText.empty());
}

// Defaults to a complete answer (status 200) with a body, so a case states only what makes its
// entry special. The path made from the URL differs from entry to entry as long as the URLs do.
TBrowserCacheEntry BrowserEntry(const std::string& url, const std::string& type, int64_t lastUsed,
                                uint64_t size = 1500, int status = 200) {
  TBrowserCacheEntry entry;
  entry.Url = url;
  entry.ContentType = type;
  entry.Status = status;
  entry.LastUsed = lastUsed;
  entry.BodySize = size;
  entry.Files = {"/b/" + url};
  return entry;
}

// The shown names of the page's entries, in page order.
std::vector<std::string> ShownNames(const TStringList& lines) {
  std::vector<std::string> names;
  // The name stands on the line after the opening span. Testing i + 1 keeps that line inside the
  // list and also copes with an empty list, where size() - 1 would wrap around.
  for (size_t i = 0; i + 1 < lines.size(); ++i)
    if (lines[i] == "<span class=\"STYLE6\">") names.push_back(lines[i + 1]);
  return names;
}

TEST_F(ListScanTest, OtherBrowsersMediaFollowTheOwnEntriesMostRecentlyUsedFirst) {
  const std::string cacheDir = Gb18030("/srv/缓存/Content.IE5/AB12CD34");
  Add("http://video.example.com/media/clip.flv?id=42&fmt=flv", cacheDir + "/clip[1].flv");
  std::string golden = ReadFile(CACHE_GOLDEN_DIR "/OneEntry.htm");
  Replace(golden, "@CACHEDIR@", cacheDir);
  Replace(golden, "@TIME@", "03/15/23 12:00:00");
  // Everything up to the end of the table, since the other browsers' entries are added behind the
  // own ones and only the text before them can stay the same.
  const std::string ownPart = golden.substr(0, golden.find("</table>"));
  // FLV alone, so that the choice of every type below adds the MP4.
  FFilter.Extension = "flv";

  const std::vector<TBrowserCacheFolder> folders = {{EBrowserKind::Chromium, "/chromium", "/lock", "Chromium"},
                                                    {EBrowserKind::Firefox, "/firefox", "/lock", "Firefox"}};
  std::vector<TBrowserCacheFolder> read;
  // The first function names the cache folders and the second reads one of them, so the test needs
  // no real browser cache and can record which folders are read.
  TBrowserEntries browsers([&] { return folders; },
                           [&](const TBrowserCacheFolder& folder) {
                             read.push_back(folder);
                             // The lists are mixed on purpose. A status of 206 is accepted, while
                             // a 404, an empty body, a page named .flv and a stream of unknown
                             // type are left out. The entries with the times 3000, 2000 and 1000
                             // come from both browsers and must be sorted together, not folder by
                             // folder.
                             if (folder.Kind == EBrowserKind::Firefox)
                               return std::vector<TBrowserCacheEntry>{
                                   BrowserEntry("http://b.example/new.flv?x=1", "video/x-flv", 3000, 1500, 206),
                                   BrowserEntry("http://b.example/get_video?id=3", "video/mp4", 2000)};
                             return std::vector<TBrowserCacheEntry>{
                                 BrowserEntry("http://a.example/old.flv", "video/x-flv", 1000),
                                 BrowserEntry("http://a.example/page.flv", "text/html", 5000),
                                 BrowserEntry("http://a.example/clip.mp4", "video/mp4", 4000, 3997696),
                                 BrowserEntry("http://a.example/stream", "application/octet-stream", 4500),
                                 BrowserEntry("http://a.example/empty.flv", "video/x-flv", 4600, 0),
                                 BrowserEntry("http://a.example/gone.flv", "video/x-flv", 4700, 10, 404)};
                           });
  Scan(&browsers);
  EXPECT_EQ(read, folders);
  const std::string page = Page();
  // The own entries stand exactly as without the browsers' caches.
  EXPECT_EQ(page.substr(0, ownPart.size()), ownPart);
  EXPECT_EQ(ShownNames(FState.ListPageText),
            (std::vector<std::string>{"clip[1].flv", "new.flv", "get_video.mp4", "old.flv"}));
  // Each entry's links carry its argument, which names it and only it.
  for (const TListedBrowserEntry& entry : browsers.Listed()) {
    // Compares addresses: the token must lead back to this very element, not to an equal one. The
    // loop therefore takes its entries by reference.
    EXPECT_EQ(browsers.Find(entry.Token), &entry);
    // The page for FLV alone does not show this MP4, so there are no links to look for.
    if (entry.Info.LocalFileName == "clip.mp4") continue;
    for (const char* scheme : {"prv://", "sav://", "del://"})
      EXPECT_NE(page.find(scheme + CommandLinkArgument(entry.Token) + "/END/"), std::string::npos) << entry.Token;
  }
  EXPECT_EQ(browsers.Find(cacheDir + "/clip[1].flv"), nullptr);
  // Without folders there is nothing to read, so the empty reading function is not called. The
  // token of one object means nothing to another, and Find() answers with null.
  TBrowserEntries other([] { return std::vector<TBrowserCacheFolder>{}; }, {});
  EXPECT_EQ(other.Find(browsers.Listed().front().Token), nullptr);

  // Every type: the partial video shows the size of its playable beginning.
  FFilter.AllTypes = true;
  Scan(&browsers);
  EXPECT_EQ(ShownNames(FState.ListPageText),
            (std::vector<std::string>{"clip[1].flv", "clip.mp4", "new.flv", "get_video.mp4", "old.flv"}));
  // The 3997696 bytes are shown as 3998, in units of 1000 bytes.
  EXPECT_NE(Page().find("clip.mp4\r\n</span>\r\n<span class=\"STYLE4\">[\r\n3998\r\n"), std::string::npos);

  // Without any browser's cache the page is the golden one.
  TBrowserEntries none([] { return std::vector<TBrowserCacheFolder>{}; }, {});
  FFilter.AllTypes = false;
  // Scanning after AllTypes is off again also shows that nothing of the previous, longer list
  // carries over into the page.
  Scan(&none);
  EXPECT_EQ(Page(), golden);
}

}  // namespace
}  // namespace tavikon
