// The small rules that shape what an entry looks like on the list page.

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <ctime>

#include "cache/DateTime.h"
#include "cache/EntryTime.h"
#include "cache/HtmlEscape.h"
#include "cache/LinkArgument.h"
#include "cache/ListPage.h"
#include "cache/PathParts.h"
#include "cache/ShortenFileName.h"
#include "platform/Gb18030.h"

namespace tavikon {
namespace {

TEST(ShortenFileName, KeepsShortNamesAndCutsLongOnesTo33Bytes) {
  struct Case { std::string name; std::string shown; };
  const std::string chinese17 = Gb18030("一二三四五六七八九十甲乙丙丁戊己庚");  // 34 bytes
  for (const Case& c : std::initializer_list<Case>{
           {"", ""},
           {"abcdefghijklmnopqrstuvwxyz0123456", "abcdefghijklmnopqrstuvwxyz0123456"},
           {"abcdefghijklmnopqrstuvwxyz01234567", "abcdefghi...jkpqrstuvwxyz01234567"},
           {"abcdefghijklmnopqrstuvwxyz0123456789.flv", "abcdefghi...jkvwxyz0123456789.flv"},
           // Bytes, not characters: the cut falls inside the fifth character.
           {chinese17, chinese17.substr(0, 9) + "..." + chinese17.substr(9, 2) + chinese17.substr(15)},
       }) {
    EXPECT_EQ(ShortenFileName(c.name), c.shown) << c.name;
  }
}

TEST(PathParts, SplitAtTheLastSlashOnly) {
  struct Case { std::string path; std::string fileName; std::string extension; };
  for (const Case& c : std::initializer_list<Case>{
           {"/cache/AB12CD34/clip[1].flv", "clip[1].flv", ".flv"},
           {"/cache/AB12CD34/clip[1].flv.tmp", "clip[1].flv.tmp", ".tmp"},
           {"/cache/dir.flv/get_video", "get_video", ""},
           {"/cache/", "", ""},
           {"CLIP.FLV", "CLIP.FLV", ".FLV"},
           {"name.", "name.", "."},
           // Backslashes and colons are ordinary file-name characters on Linux.
           {"/c/C:\\x\\clip.flv", "C:\\x\\clip.flv", ".flv"},
           {"/c/a.b\\c", "a.b\\c", ".b\\c"},
           // Double-byte names keep their name and extension whole, also where
           // a second byte is a backslash (0x5C) or an ASCII letter (0x41).
           {Gb18030("/缓存/中文视频.flv"), Gb18030("中文视频.flv"), ".flv"},
           {"/c/\x95\x5C.flv", "\x95\x5C.flv", ".flv"},
           {"/c/clip.\x81\x41", "clip.\x81\x41", ".\x81\x41"},
           {Gb18030("/视频/片.段"), Gb18030("片.段"), Gb18030(".段")},
       }) {
    EXPECT_EQ(FileNamePart(c.path), c.fileName) << c.path;
    EXPECT_EQ(ExtensionPart(c.path), c.extension) << c.path;
  }
}

// A character of four bytes reads as two lead-trail pairs; no byte of it is
// ever taken for a "/" or a ".", and lower-casing leaves it alone. Every
// character beyond GBK, each between delimiters and capitals.
TEST(PathParts, FourByteCharactersHoldNoDelimiter) {
  size_t fourByte = 0;
  for (char32_t code = 0x80; code <= 0x10FFFF; ++code) {
    if (code >= 0xD800 && code <= 0xDFFF) continue;
    std::u16string wide;
    if (code < 0x10000) {
      wide = std::u16string(1, static_cast<char16_t>(code));
    } else {
      wide = {static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)),
              static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF))};
    }
    const std::string c = Utf16ToGb18030(wide);
    if (c.size() != 4) continue;
    ++fourByte;
    const std::string path = "/d.x/" + c + "A.B" + c;
    ASSERT_EQ(FileNamePart(path), c + "A.B" + c) << std::hex << static_cast<uint32_t>(code);
    ASSERT_EQ(ExtensionPart(path), ".B" + c) << std::hex << static_cast<uint32_t>(code);
    ASSERT_EQ(Gb18030Lower(path), "/d.x/" + c + "a.b" + c) << std::hex << static_cast<uint32_t>(code);
  }
  EXPECT_GT(fourByte, 1000000u);
}

TEST(FormatEntryTime, ShowsDateAndTimeInTheLocaleFormats) {
  struct Case { double value; std::string text; };
  const double second = 1.0 / 86400;
  for (const Case& c : std::initializer_list<Case>{
           {0, "12/30/99"},                        // a missing time shows day 0 alone
           {45000, "03/15/23"},                    // midnight: the date alone
           {45000 + 0.75 + second, "03/15/23 18:00:01"},
           {45000 + 0.0005 * second, "03/15/23"},  // half a millisecond rounds away
           {1.5, "12/31/99 12:00:00"},
           {2958465.5, "12/31/99 12:00:00"},       // 31 December 9999
           {-0.5, ""},                             // before 30 December 1899
           {-1, ""},
           {NAN, ""},
           {1e300, ""},
       }) {
    EXPECT_EQ(FormatEntryTime(c.value), c.text) << c.value;
  }
}

// A Chinese desktop's locale writes its date and time formats in UTF-8; the
// page needs them in GB18030. The locale is compiled for the test, as machines
// often carry only C.
TEST(FormatEntryTime, TurnsTheLocaleTextIntoGb18030) {
  char folder[] = "/tmp/cache_tests_locale.XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string command = std::string("localedef -i zh_CN -f UTF-8 ") + folder + "/zh_CN.UTF-8 2>/dev/null";
  const bool built = system(command.c_str()) == 0;
  setenv("LOCPATH", folder, 1);
  const bool inUse = built && setlocale(LC_ALL, "zh_CN.UTF-8") != nullptr;
  const std::string text = inUse ? FormatEntryTime(45000.75) : "";
  setlocale(LC_ALL, "C");
  unsetenv("LOCPATH");
  system((std::string("rm -rf ") + folder).c_str());
  if (!inUse) GTEST_SKIP() << "no zh_CN locale could be built (package locales)";
  EXPECT_EQ(text, Gb18030("2023年03月15日 18时00分00秒"));
}

// Runs the body with the time zone set to tz, restoring the one before.
class TTimeZone {
 public:
  explicit TTimeZone(const char* tz) {
    if (const char* old = getenv("TZ")) FOld = old, FHadOld = true;
    setenv("TZ", tz, 1);
    tzset();
  }
  ~TTimeZone() {
    if (FHadOld) setenv("TZ", FOld.c_str(), 1); else unsetenv("TZ");
    tzset();
  }

 private:
  std::string FOld;
  bool FHadOld = false;
};

TEST(FileTimeToDateTime, ConvertsUtcFileTimesToLocalDateTimes) {
  struct Case { const char* tz; uint64_t fileTime; double value; };
  for (const Case& c : std::initializer_list<Case>{
           {"UTC0", 94353120000000000, 0},                      // 30 December 1899
           {"UTC0", 133233768012500000, 45000.750014467594},    // 15 March 2023 18:00:01.250
           {"UTC-8", 133233768012500000, 45001.083347800924},   // the same moment at UTC+8
           // The day summer time starts: before and after the change.
           {"CET-1CEST,M3.5.0,M10.5.0/3", 133242642000000000, 45011.0625},
           {"CET-1CEST,M3.5.0,M10.5.0/3", 133242714000000000, 45011.1875},
           {"UTC0", 94353120000000000 - 432000000000, -1.5},     // noon the day before day 0
           {"UTC0", 0, -109205},                                // 1 January 1601
           {"UTC0", 0x7FFFFFFFFFFFFFFF, 0},                     // past year 9999
           {"UTC0", 0x8000000000000000, 0},                     // no valid file time
       }) {
    TTimeZone zone(c.tz);
    EXPECT_NEAR(FileTimeToDateTime(c.fileTime), c.value, 1e-9) << c.tz << " " << c.fileTime;
  }
}

TEST(HtmlEscape, EscapesTheFourMarkupCharactersAndUnescapesThem) {
  struct Case { std::string text; std::string escaped; };
  for (const Case& c : std::initializer_list<Case>{
           {"http://a.example/v?x=1&y=\"2\"<3>'4'", "http://a.example/v?x=1&amp;y=&quot;2&quot;&lt;3&gt;'4'"},
           {"&amp;", "&amp;amp;"},
           {Gb18030("/缓存/视频&片.flv"), Gb18030("/缓存/视频&amp;片.flv")},
           {"", ""},
       }) {
    EXPECT_EQ(HtmlEscape(c.text), c.escaped);
    EXPECT_EQ(HtmlUnescape(c.escaped), c.text);
  }
  // References the escape never writes are left as they are.
  EXPECT_EQ(HtmlUnescape("a&nbsp;b&#38;c&"), "a&nbsp;b&#38;c&");
}

TEST(CommandLinkArgument, EscapesWhatTheDispatcherDecodesAndReadsItBack) {
  struct Case { std::string text; std::string written; };
  for (const Case& c : std::initializer_list<Case>{
           {"http://a.example:80/a+b%20c?x=1&y=\"2\"",
            "http%3A//a.example%3A80/a%2Bb%2520c?x=1&amp;y=&quot;2&quot;"},
           {"/c/100%2B+%25%3A%u4E2D.flv", "/c/100%252B%2B%2525%253A%25u4E2D.flv"},
           {Gb18030("/缓存/视频 a+b.flv"), Gb18030("/缓存/视频 a%2Bb.flv")},
           {"%", "%25"},
           {"/c/a\tb\r\n\x01\x1F\x7F.flv", "/c/a%09b%0D%0A%01%1F%7F.flv"},
           {"http://h/END/a/ENDING/END", "http%3A//h%2FEND/a%2FENDING%2FEND"},
           {"/c/end/x/EN/D/%2FEND", "/c/end/x/EN/D/%252FEND"},
           {"", ""},
       }) {
    EXPECT_EQ(CommandLinkArgument(c.text), c.written);
    EXPECT_EQ(CommandLinkArgumentText(c.written), c.text);
  }
}

}  // namespace
}  // namespace tavikon

namespace tavikon {
namespace {

TEST(SourceLinkTarget, OnlyWebAddressesAreFollowed) {
  struct Case { std::string url; std::string target; };
  for (const Case& c : std::initializer_list<Case>{
           {"http://v.example/a.flv", "http://v.example/a.flv"},
           {"HTTPS://v.example/a.flv", "HTTPS://v.example/a.flv"},
           {"ftp://f.example/x.mp3", "ftp://f.example/x.mp3"},
           {"javascript:alert(1)", "#"},
           {"JavaScript:alert(1)", "#"},
           {" javascript:alert(1)", "#"},
           {"data:text/html,<script>x</script>", "#"},
           {"Visited: u@http://x/", "#"},
       }) {
    EXPECT_EQ(SourceLinkTarget(c.url), c.target) << c.url;
  }
}

}  // namespace
}  // namespace tavikon
