// Page text and its lines.

#include "cache/PageFile.h"

#include <gtest/gtest.h>

namespace tavikon {
namespace {

TEST(PageFile, SplitsAtEveryKindOfLineBreak) {
  struct Case { std::string text; TStringList lines; };
  // A CR LF pair is one break but LF CR is two, so "\n\r" gives two empty lines; a break at the
  // very end adds no further line.
  for (const Case& c : std::initializer_list<Case>{
           {"", {}},
           {"a", {"a"}},
           {"a\r\nb\r\n", {"a", "b"}},
           {"a\r\n\r\nb", {"a", "", "b"}},
           {"a\rb\nc\r", {"a", "b", "c"}},
           {"\n\r", {"", ""}},
       }) {
    EXPECT_EQ(SplitPageText(c.text), c.lines) << c.text;
  }
  // Joining ends the last line too.
  EXPECT_EQ(JoinPageLines({"a", "", "b"}), "a\r\n\r\nb\r\n");
}

}  // namespace
}  // namespace tavikon
