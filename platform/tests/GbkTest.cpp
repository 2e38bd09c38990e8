#include "platform/Gbk.h"

#include <gtest/gtest.h>

namespace tavikon {
namespace {

TEST(Gbk, RoundTripsChineseText) {
  std::string gbk = Utf8ToGbk("中文视频");
  EXPECT_EQ(gbk, "\xD6\xD0\xCE\xC4\xCA\xD3\xC6\xB5");
  EXPECT_EQ(GbkToUtf8(gbk), "中文视频");
  EXPECT_EQ(Utf16ToGbk(u"\u4E2D"), "\xD6\xD0");
  EXPECT_EQ(GbkToUtf16("\xD6\xD0"), u"\u4E2D");
}

TEST(Gbk, CharactersGbkLacksBecomeQuestionMarks) {
  struct Case { std::string utf8; std::string gbk; };
  for (const Case& c : std::initializer_list<Case>{
           {"a\xF0\x9F\x98\x80" "b", "a?b"},     // an emoji
           {"x\xFFy", "x?y"},                   // not UTF-8 at all
           {"\xE0\xB8\x81", "?"},               // Thai
       }) {
    EXPECT_EQ(Utf8ToGbk(c.utf8), c.gbk) << c.utf8;
  }
}

TEST(Gbk, LowerTouchesAsciiCapitalsOnly) {
  // 0x81 0x41: a double-byte character whose trail byte is an ASCII "A".
  EXPECT_EQ(GbkLower("CLIP\x81\x41.FLV"), "clip\x81\x41.flv");
  EXPECT_EQ(GbkLower("\xD6\xD0X"), "\xD6\xD0x");
}

}  // namespace
}  // namespace tavikon
