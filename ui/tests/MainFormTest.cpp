/*
 * Drives a TMainForm through creation, links, menu choices and mouse events, with one fake
 * standing for the whole window. What the form asks for lands in the fake's log, and the tests
 * compare that log, the shared state and the pages written to disk. A type choice travels through
 * ExtEdit, from which FilterSettings builds the filter for a scan. Tests that begin with
 * CreatedForm start after a first scan, with the log emptied.
 */
#include "ui/MainForm.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <utility>
#include <vector>

#include "platform/Error.h"
#include "platform/Gb18030.h"

namespace tavikon {
namespace {

namespace fs = std::filesystem;

// This page and the scan's differ only in the case of "Black", which lets the log tell the blank
// page of creation from the blank page of a scan.
const std::string kBlackPage = "about:<html> <body bgcolor=\"Black\"> </body> </html>";
const std::string kScanBlackPage = "about:<html> <body bgcolor=\"black\"> </body> </html>";

// Every part of the window on screen in one fake that records what the form
// asks of it, in order. The window lies at (100, 50) on the screen.
struct TFakeWindow : IBrowser,
                     ITitle,
                     IMessageBox,
                     IProgressBar,
                     ISaveDialog,
                     ISound,
                     IWindow,
                     IWindowPosition,
                     ISkinWindow,
                     IFilterControls {
  std::vector<std::string> Log;
  // With No as the default, the delete links stop at the question.
  TAnswer Answer = TAnswer::No;
  std::string ExtEdit = kAllVideoExtensions;
  // Holds what the form wants done after a drag until the test runs it in place of the button's
  // release.
  std::function<void()> AfterRelease;

  void Navigate(const std::string& address) override { Log.push_back("navigate " + address); }
  void GoBack() override { Log.push_back("back"); }
  int Height() const override { return 301; }
  void SetTitle(const std::string& text) override { Log.push_back("title " + text); }
  void ShowError(const std::string& text) override { Log.push_back("error " + text); }
  void ShowMessage(const std::string& text) override { Log.push_back("message " + text); }
  TAnswer AskYesNo(const std::string& caption, const std::string&) override {
    Log.push_back("ask " + caption);
    return Answer;
  }
  // Progress and the save dialog leave no trace in the log, so the exact comparisons of the log do
  // not depend on them.
  void SetRange(int64_t, int64_t) override {}
  void SetPosition(int64_t) override {}
  void Pulse() override {}
  void SetFileName(const std::string&) override {}
  std::string FileName() const override { return ""; }
  void SetFilter(const std::string&) override {}
  void SetDefaultExt(const std::string&) override {}
  void SetFilterIndex(int) override {}
  bool Execute() override { return false; }
  void Beep() override { Log.push_back("beep"); }
  void SetSize(int width, int height) override {
    Log.push_back("size " + std::to_string(width) + "x" + std::to_string(height));
  }
  int Left() const override { return 100; }
  int Top() const override { return 50; }
  // Returns at once without running the callback, so a test can look at the state while the drag
  // is still going on.
  void BeginMoveDrag(std::function<void()> afterRelease) override {
    Log.push_back("drag");
    AfterRelease = std::move(afterRelease);
  }
  void Minimize() override { Log.push_back("minimize"); }
  void Close() override { Log.push_back("close"); }
  void PopupMenuAtPointer() override { Log.push_back("popup at pointer"); }
  void PopupMenuAt(int x, int y) override {
    Log.push_back("popup at " + std::to_string(x) + "," + std::to_string(y));
  }
  void SetChecked(TMenuItemId, bool) override {}
  void SetExtEditText(const std::string& text) override { ExtEdit = text; }
  // Built anew on each call from the present ExtEdit, so a scan sees a type chosen just before it.
  // The other fields keep their defaults.
  TFilterSettings FilterSettings() const override {
    TFilterSettings settings;
    settings.Extension = ExtEdit;
    return settings;
  }

  // One reference per interface, all to this same object, which is why the calls of different
  // parts share one order in Log. The fake must outlive the form that gets them.
  TMainFormControls Controls() {
    return {*this, *this, *this, *this, *this, *this, *this, *this, *this, *this};
  }
};

class MainFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs running at the same time out of each other's folders.
    // Tests of one process reuse the path, so TearDown has to empty it.
    FRoot = fs::temp_directory_path() / ("tavikon-ui-" + std::to_string(getpid()));
    fs::create_directories(FRoot);
    // The forum of the user's environment is not the one the tests expect,
    // nor are the caches of the user's browsers.
    unsetenv("TAVIKON_FORUM_URL");
    setenv("TAVIKON_BROWSER_CACHES", "", 1);
  }
  // Removing a folder that is already gone is no error, which matters for the test that deletes
  // FRoot itself.
  void TearDown() override { fs::remove_all(FRoot); }

  // A form in a writable program folder that has run its first scan. No
  // URL-cache library lies beside the test, so every list is empty.
  TMainForm& CreatedForm() {
    // The trailing slash is needed: file names are appended to the folder as they are, as in
    // FFolder + "Check.htm".
    FFolder = FRoot.string() + "/";
    FForm = std::make_unique<TMainForm>(FState, FWindow.Controls(), FFolder);
    FForm->FormCreate();
    FWindow.Log.clear();
    return *FForm;
  }

  fs::path FRoot;
  std::string FFolder;
  TSharedState FState;
  TFakeWindow FWindow;
  // Declared last so that it is destroyed first, while the state and the window it was given still
  // exist.
  std::unique_ptr<TMainForm> FForm;
};

TEST_F(MainFormTest, FormCreateRunsItsStepsInOrderAndShowsTheListPage) {
  // The name mixes ASCII, a letter and an emoji that take four bytes in GB18030, and Chinese
  // characters that take two.
  fs::path program = FRoot / "jörg 视频 😀";
  fs::create_directories(program);
  const std::string folder = program.string() + "/";
  TMainForm form(FState, FWindow.Controls(), folder);
  // Creation must replace this text, not add to it.
  FState.ListPageText = {"left over"};
  form.FormCreate();

  EXPECT_EQ(FState.AppPath, Utf8ToGb18030(folder));
  EXPECT_TRUE(FState.AppPath.ends_with("j\x81\x30\x8B\x32rg \xCA\xD3\xC6\xB5 \x94\x39\xFC\x36/")) << FState.AppPath;
  // The browser gets the folder in UTF-8, while AppPath holds the same folder in GB18030.
  EXPECT_EQ(FWindow.Log, (std::vector<std::string>{"size 550x400", "navigate " + kBlackPage, "title Tavikon",
                                                   "navigate " + kScanBlackPage,
                                                   "navigate " + folder + "Check.htm"}));
  // Had the old line been kept in front of the page, there would be 36.
  ASSERT_EQ(FState.ListPageText.size(), 35u);
  // Read as raw bytes, because the page is stored in GB18030 and the text searched for is
  // converted to match.
  std::ifstream page(program / "Check.htm", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(page)), std::istreambuf_iterator<char>());
  EXPECT_NE(bytes.find(Gb18030("-没有搜索到视频文件-")), std::string::npos);
}

TEST_F(MainFormTest, AnErrorOfTheFirstScanLeavesTheBlackPageAndNoListText) {
  // A program folder the page cannot be written into.
  const std::string folder = (FRoot / "gone").string() + "/";
  // The folder "gone" is never created, so writing Check.htm fails. AppPath is expected all the
  // same, so it must be set before the scan.
  TMainForm form(FState, FWindow.Controls(), folder);
  EXPECT_THROW(form.FormCreate(), TError);
  EXPECT_EQ(FState.AppPath, folder);
  EXPECT_TRUE(FState.ListPageText.empty());
  // The scan navigates to its page only after writing it, so the blank page is the last one shown.
  EXPECT_EQ(FWindow.Log.back(), "navigate " + kScanBlackPage);
}

TEST_F(MainFormTest, CommandLinksReachTheirCommands) {
  struct Case {
    std::string url;
    TNavigationOrigin origin;
    bool cancelled;
    std::vector<std::string> log;
  };
  TMainForm& form = CreatedForm();
  // The log of one complete scan; a link that rescans must leave this and nothing more.
  const std::vector<std::string> scan{"title Tavikon", "navigate " + kScanBlackPage,
                                      "navigate " + FFolder + "Check.htm"};
  for (const Case& c : std::initializer_list<Case>{
           {"ref://", TNavigationOrigin::OwnPage, true, scan},
           {"fit://", TNavigationOrigin::OwnPage, true, {"popup at 300,351"}},
           // No forum configured: the start page, written anew, stands in.
           {"bbs://", TNavigationOrigin::OwnPage, true, {"navigate " + FFolder + "Start.htm"}},
           // Answered No: nothing is deleted and the list stays.
           {"dal://", TNavigationOrigin::OwnPage, true, {"ask 删除前询问"}},
           {"del://http://a.example/x.flv/END/", TNavigationOrigin::OwnPage, true, {"ask 删除前询问"}},
           // A web page's command link is cancelled and ignored.
           {"del://http://a.example/x.flv/END/", TNavigationOrigin::OtherPage, true, {}},
           {"ref://", TNavigationOrigin::OtherPage, true, {}},
           {"http://forum.example/", TNavigationOrigin::OwnPage, false, {}},
       }) {
    FWindow.Log.clear();
    // Starts false for each case, so a true afterwards can only come from the form.
    bool cancel = false;
    form.WeberBeforeNavigate2(c.url, c.origin, cancel);
    EXPECT_EQ(cancel, c.cancelled) << c.url;
    EXPECT_EQ(FWindow.Log, c.log) << c.url;
  }
}

// Follows as the window's would run: id 7 runs until stopped.
class TFakeFollowList : public IFollowList {
 public:
  std::vector<TFollowSummary> FollowSummaries() const override {
    if (!Running) return {};
    return {{7, "某视频标题", false, 0.5, 1000}};
  }
  // The id is noted before it is checked, so the test can tell a link that asked in vain (8) from
  // one that never asked. A second stop of 7 returns false.
  bool StopFollow(uint64_t id) override {
    Stops.push_back(id);
    if (id != 7 || !Running) return false;
    Running = false;
    return true;
  }
  bool Running = true;
  std::vector<uint64_t> Stops;
};

// Compares whole lines; a line that merely contains the text does not count.
bool ListNames(const TSharedState& state, const std::string& line) {
  return std::find(state.ListPageText.begin(), state.ListPageText.end(), line) != state.ListPageText.end();
}

TEST_F(MainFormTest, AStopLinkStopsTheFollowItNamesAndListsAgain) {
  struct Case {
    std::string url;
    TNavigationOrigin origin;
    std::vector<uint64_t> stops;  // asked of the follows
    bool rescan;
  };
  TFakeFollowList follows;
  TMainForm& form = CreatedForm();
  form.SetFollowList(&follows);
  // The first scan ran before the form had a follow list, so it takes another one to put the stop
  // link on the page.
  form.RefreshList();
  EXPECT_TRUE(ListNames(FState, "<a href=\"stp://7/END/\">"));
  const std::vector<std::string> scan{"title Tavikon", "navigate " + kScanBlackPage,
                                      "navigate " + FFolder + "Check.htm"};
  // The cases share one follow and depend on their order: it must still run when the refused links
  // are tried, and be stopped before the last case. The long number exceeds the largest 64-bit
  // value, 18446744073709551615, and must not wrap round to some id.
  for (const Case& c : std::initializer_list<Case>{
           // A web page cannot stop a follow; no number names none.
           {"stp://7/END/", TNavigationOrigin::OtherPage, {}, false},
           {"stp://x/END/", TNavigationOrigin::OwnPage, {}, false},
           {"stp://7x/END/", TNavigationOrigin::OwnPage, {}, false},
           {"stp://-7/END/", TNavigationOrigin::OwnPage, {}, false},
           {"stp://", TNavigationOrigin::OwnPage, {}, false},
           {"stp://99999999999999999999/END/", TNavigationOrigin::OwnPage, {}, false},
           // An id that names no follow does nothing.
           {"stp://8/END/", TNavigationOrigin::OwnPage, {8}, false},
           {"stp://7/END/", TNavigationOrigin::OwnPage, {7}, true},
           // The list's link again, once the follow is gone.
           {"stp://7/END/", TNavigationOrigin::OwnPage, {7}, false},
       }) {
    FWindow.Log.clear();
    follows.Stops.clear();
    bool cancel = false;
    form.WeberBeforeNavigate2(c.url, c.origin, cancel);
    // Cancelled even when the link is refused or malformed, so the browser does not try to load
    // it.
    EXPECT_TRUE(cancel) << c.url;
    EXPECT_EQ(follows.Stops, c.stops) << c.url;
    EXPECT_EQ(FWindow.Log, c.rescan ? scan : std::vector<std::string>{}) << c.url;
  }
  EXPECT_FALSE(ListNames(FState, "<a href=\"stp://7/END/\">"));
}

TEST_F(MainFormTest, AnErrorOfACommandReachesTheCallerAndLeavesTheLinkUncancelled) {
  TMainForm& form = CreatedForm();
  // Without its folder the next scan cannot write its page, which provokes the error.
  fs::remove_all(FRoot);
  bool cancel = false;
  // The throw also shows that a link of System origin is carried out, unlike one of OtherPage.
  EXPECT_THROW(form.WeberBeforeNavigate2("ref://", TNavigationOrigin::System, cancel), TError);
  // The flag may be set only once the command has returned.
  EXPECT_FALSE(cancel);
}

TEST_F(MainFormTest, ATypeChoiceScansWithWhatTheControlsThenHold) {
  TMainForm& form = CreatedForm();
  form.MenuItemClick(TMenuItemId::DS4);
  EXPECT_EQ(FWindow.ExtEdit, "mp3");
  // The scan wrote its page anew; the filter it read is the controls'.
  EXPECT_EQ(FWindow.Log.back(), "navigate " + FFolder + "Check.htm");
  EXPECT_EQ(FWindow.FilterSettings().Extension, "mp3");
}

TEST_F(MainFormTest, ANoticesClickListsEveryVideoTypeWhateverWasChosen) {
  TMainForm& form = CreatedForm();
  const std::string scanned = "navigate " + FFolder + "Check.htm";
  // DS9 covers the case where every video type is chosen already: the notice must scan then too.
  for (TMenuItemId chosen : {TMenuItemId::DS9, TMenuItemId::DS4, TMenuItemId::DS1}) {
    form.MenuItemClick(chosen);
    FWindow.Log.clear();
    form.ShowKeptVideos();
    EXPECT_EQ(FWindow.ExtEdit, kAllVideoExtensions);
    EXPECT_EQ(FWindow.Log.back(), scanned);
    // Setting the type back and listing must together make one scan, not one each.
    EXPECT_EQ(std::count(FWindow.Log.begin(), FWindow.Log.end(), scanned), 1);
  }
}

TEST_F(MainFormTest, TheForumBadgeOpensTheForumOnceTheDragEnds) {
  TMainForm& form = CreatedForm();
  form.Image1MouseDown(TMouseButton::Left, 297, 26);
  EXPECT_EQ(FWindow.Log, std::vector<std::string>{"drag"});
  // Takes the callback out of the fake before calling it, so it runs once and a new drag could
  // store its own.
  std::exchange(FWindow.AfterRelease, nullptr)();
  // The button's release arrives as well, after the drag's end, and must not open the forum a
  // second time.
  form.Image1MouseUp(TMouseButton::Left);
  EXPECT_EQ(FWindow.Log, (std::vector<std::string>{"drag", "navigate " + FFolder + "Start.htm"}));
  EXPECT_TRUE(fs::exists(FRoot / "Start.htm"));
}

}  // namespace
}  // namespace tavikon
