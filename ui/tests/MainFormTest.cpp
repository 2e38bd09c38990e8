#include "ui/MainForm.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/Error.h"
#include "platform/Gbk.h"

namespace tavikon {
namespace {

namespace fs = std::filesystem;

const std::string kBlackPage = "about:<html> <body bgcolor=\"Black\"> </body> </html>";
const std::string kScanBlackPage = "about:<html> <body bgcolor=\"black\"> </body> </html>";

// Records what the form asks of its window parts, in order.
struct TRecorder : IBrowser, ITitle, IWindow {
  std::vector<std::string> Log;
  void Navigate(const std::string& address) override { Log.push_back("navigate " + address); }
  void GoBack() override { Log.push_back("back"); }
  int Height() const override { return 301; }
  void SetTitle(const std::string& text) override { Log.push_back("title " + text); }
  void SetSize(int width, int height) override {
    Log.push_back("size " + std::to_string(width) + "x" + std::to_string(height));
  }
};

class MainFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FRoot = fs::temp_directory_path() / ("tavikon-ui-" + std::to_string(getpid()));
    fs::create_directories(FRoot);
  }
  void TearDown() override { fs::remove_all(FRoot); }

  fs::path FRoot;
  TSharedState FState;
  TRecorder FRecorder;
};

TEST_F(MainFormTest, FormCreateRunsItsStepsInOrderAndShowsTheListPage) {
  // No URL-cache library lies beside the test, so the list says no file was found.
  fs::path program = FRoot / "my 视频 tools";
  fs::create_directories(program);
  const std::string folder = program.string() + "/";
  TMainForm form(FState, FRecorder, FRecorder, FRecorder, folder);
  FState.ListPageText = {"left over"};
  form.FormCreate();

  EXPECT_EQ(FState.AppPath, Utf8ToGbk(folder));
  EXPECT_TRUE(FState.AppPath.ends_with("my \xCA\xD3\xC6\xB5 tools/")) << FState.AppPath;
  EXPECT_EQ(FRecorder.Log, (std::vector<std::string>{"size 550x400", "navigate " + kBlackPage, "title Tavikon",
                                                     "navigate " + kScanBlackPage,
                                                     "navigate " + folder + "Check.htm"}));
  ASSERT_EQ(FState.ListPageText.size(), 35u);
  std::ifstream page(program / "Check.htm", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(page)), std::istreambuf_iterator<char>());
  EXPECT_NE(bytes.find(Gbk("-没有搜索到视频文件-")), std::string::npos);
}

TEST_F(MainFormTest, AnErrorOfTheFirstScanLeavesTheBlackPageAndNoListText) {
  // A program folder the page cannot be written into.
  const std::string folder = (FRoot / "gone").string() + "/";
  TMainForm form(FState, FRecorder, FRecorder, FRecorder, folder);
  EXPECT_THROW(form.FormCreate(), TError);
  EXPECT_EQ(FState.AppPath, folder);
  EXPECT_TRUE(FState.ListPageText.empty());
  EXPECT_EQ(FRecorder.Log.back(), "navigate " + kScanBlackPage);
}

}  // namespace
}  // namespace tavikon
