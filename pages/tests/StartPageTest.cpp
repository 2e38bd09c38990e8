// The start page: written beside the list page in the system code page,
// with nothing on it that the dispatcher would carry out.

#include "pages/StartPage.h"

#include <gtest/gtest.h>

#include <regex>

#include "PageFixture.h"
#include "RecordingWindow.h"

namespace tavikon {
namespace {

TEST(StartPage, IsWrittenInTheCodePageAndShown) {
  TProgramFolder program;
  TRecordingWindow window;
  ShowStartPage(program.State, window);
  EXPECT_EQ(window.Log, std::vector<std::string>{"Navigate " + program.Address("Start.htm")});

  const std::string page = program.ReadPage("Start.htm");
  EXPECT_EQ(page, StartPageText());
  // Every line ends in CR LF, and the Chinese texts are GB18030.
  EXPECT_EQ(JoinPageLines(SplitPageText(page)), page);
  EXPECT_NE(page.find("charset=gb2312"), std::string::npos);
  EXPECT_NE(page.find(Gb18030("拖放")), std::string::npos);
  EXPECT_NE(page.find("<input id=\"address\""), std::string::npos);

  // Its only link goes back to the list page beside it; no command link.
  std::vector<std::string> links;
  const std::regex href("href=\"([^\"]*)\"");
  for (auto it = std::sregex_iterator(page.begin(), page.end(), href); it != std::sregex_iterator(); ++it)
    links.push_back((*it)[1]);
  EXPECT_EQ(links, std::vector<std::string>{"Check.htm"});
}

}  // namespace
}  // namespace tavikon
