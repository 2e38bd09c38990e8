#include "platform/Gb18030.h"

#include <gtest/gtest.h>

namespace tavikon {
namespace {

TEST(Gb18030, RoundTripsChineseText) {
  std::string gb18030 = Utf8ToGb18030("中文视频");
  EXPECT_EQ(gb18030, "\xD6\xD0\xCE\xC4\xCA\xD3\xC6\xB5");
  EXPECT_EQ(Gb18030ToUtf8(gb18030), "中文视频");
  EXPECT_EQ(Utf16ToGb18030(u"\u4E2D"), "\xD6\xD0");
  EXPECT_EQ(Gb18030ToUtf16("\xD6\xD0"), u"\u4E2D");
}

TEST(Gb18030, EveryCharacterHasItsBytesAndComesBackWhole) {
  struct Case { std::string utf8; std::string bytes; };
  for (const Case& c : std::initializer_list<Case>{
           {"a", "a"},
           {"\u00FC", "\xA8\xB9"},                    // in GBK: its two bytes
           {"\u20AC", "\xA2\xE3"},
           {"j\u00F6rg", "j\x81\x30\x8B\x32rg"},     // not in GBK: four bytes
           {"Stra\u00DFe", "Stra\x81\x30\x89\x38" "e"},
           {"\u0E01", "\x81\x32\xCE\x39"},
           {"\xF0\x9F\x98\x80", "\x94\x39\xFC\x36"},  // beyond UTF-16's first plane
       }) {
    EXPECT_EQ(Utf8ToGb18030(c.utf8), c.bytes) << c.utf8;
    EXPECT_EQ(Gb18030ToUtf8(c.bytes), c.utf8) << c.utf8;
  }
  EXPECT_EQ(Utf16ToGb18030(u"\U0001F600\u00F6"), "\x94\x39\xFC\x36\x81\x30\x8B\x32");
  EXPECT_EQ(Gb18030ToUtf16("\x94\x39\xFC\x36\x81\x30\x8B\x32"), u"\U0001F600\u00F6");
}

TEST(Gb18030, BytesThatAreNoTextBecomeMarks) {
  EXPECT_EQ(Utf8ToGb18030("x\xFFy"), "x?y");             // not UTF-8 at all
  EXPECT_EQ(Utf16ToGb18030(u"a\xD800" u"b"), "a?b");          // half a surrogate pair
  EXPECT_EQ(Gb18030ToUtf8("x\xFFy"), "x\uFFFDy");
  EXPECT_EQ(Gb18030ToUtf8("x\x81\x30"), "x\uFFFD\x30");   // a four-byte character cut short
}

TEST(Gb18030, LowerTouchesAsciiCapitalsOnly) {
  // 0x81 0x41: a double-byte character whose trail byte is an ASCII "A".
  EXPECT_EQ(Gb18030Lower("CLIP\x81\x41.FLV"), "clip\x81\x41.flv");
  EXPECT_EQ(Gb18030Lower("\xD6\xD0X"), "\xD6\xD0x");
}

}  // namespace
}  // namespace tavikon
