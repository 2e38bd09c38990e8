// The processing page: the notice, and where each kind of action puts it.

#include "pages/ProcessingPage.h"

#include <gtest/gtest.h>

#include "PageFixture.h"
#include "RecordingWindow.h"

namespace tavikon {
namespace {

TEST(ProcessingBlock, WritesTheNoticeInsideTheNowAnchor) {
  const TStringList expected = {
      "<P align=center>clip[1].flv&nbsp;<a name=\"Now\">",
      "<br><span class=\"STYLE3\">",
      Gb18030("正在处理,请稍候......"),
      "</span>",
      "<br>",
      "<br><span class=\"STYLE3\">",
      Gb18030("如果处理完毕后未自动退回，请手动点击上面的\"刷新视频\"按钮！"),
      "</span>",
      "</a></P>",
  };
  EXPECT_EQ(ProcessingBlock("/c/AB12/clip[1].flv"), expected);

  const std::string name33 = Gb18030("视频abcdefghijklmnopqrstuvw12.flv");
  ASSERT_EQ(name33.size(), 33u);
  EXPECT_EQ(ProcessingBlock("/c/" + name33)[0], "<P align=center>" + name33 + "&nbsp;<a name=\"Now\">");
  EXPECT_EQ(ProcessingBlock("/c/abcdefghijklmnopqrstuvwxyz01234567")[0],
            "<P align=center>abcdefghi...jkpqrstuvwxyz01234567&nbsp;<a name=\"Now\">");
  EXPECT_EQ(ProcessingBlock("/c/a&b.flv")[0], "<P align=center>a&amp;b.flv&nbsp;<a name=\"Now\">");
}

TEST(ShowProcessingPage, PutsTheNoticeAtTheSavedFileBeforeTheFirstEntryOrNowhere) {
  struct Case {
    std::string argument;
    int entry;  // whose first link the notice precedes; -1: nowhere
  };
  TProgramFolder program;
  program.List({{"/c/a.flv", "http://a/a.flv"}, {"/c/b & c.flv", "http://a/b.flv?x=1&y=2"}});
  const TStringList list = program.State.ListPageText;
  for (const Case& c : std::initializer_list<Case>{
           {"/c/b & c.flv", 1},          // a save: at its file
           {"http://a/b.flv?x=1&y=2", -1},  // a delete: its source URL is on no preview link
           {"", 0},                      // a delete-all: before the first entry
       }) {
    TStringList expected = list;
    if (c.entry >= 0) {
      const TStringList block = ProcessingBlock(c.argument);
      expected.insert(expected.begin() + 14 + 38 * c.entry + 1, block.begin(), block.end());
    }
    TRecordingWindow window;
    ShowProcessingPage(program.State, window, c.argument);
    EXPECT_EQ(program.ReadPage("Copying.htm"), JoinPageLines(expected)) << c.argument;
    EXPECT_EQ(window.Log, std::vector<std::string>{"Navigate " + program.Address("Copying.htm") + "#Now"});
  }
}

}  // namespace
}  // namespace tavikon
