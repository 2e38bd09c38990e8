/*
 * Checks the order in which a press, the window drag and the resulting command happen. Window and
 * commands write into one shared list, and the fake window keeps the drag's continuation until
 * ReleaseButton runs it, so a command that ran too early would show up before "release". The
 * points pressed lie inside the real hot spots, since TSkinPress looks them up itself.
 */
#include "ui/logic/SkinPress.h"

#include <gtest/gtest.h>

#include <utility>

#include "pages/tests/RecordingCommandTarget.h"

namespace tavikon {
namespace {

// Records window calls into the same list as the commands, so the order of
// drag, release and action shows. The drag's continuation waits until the
// test releases the button.
class TRecordingWindow : public ISkinWindow {
 public:
  explicit TRecordingWindow(std::vector<std::string>& calls) : FCalls(calls) {}
  void BeginMoveDrag(std::function<void()> afterRelease) override {
    FCalls.push_back("BeginMoveDrag()");
    FAfterRelease = std::move(afterRelease);
  }
  void Minimize() override { FCalls.push_back("Minimize()"); }
  void Close() override { FCalls.push_back("Close()"); }
  void PopupMenuAtPointer() override { FCalls.push_back("PopupMenuAtPointer()"); }
  void PopupMenuAt(int, int) override { FCalls.push_back("PopupMenuAt()"); }

  void ReleaseButton() {
    FCalls.push_back("release");
    // The member is emptied before the continuation runs, so a second release without a new drag
    // only records "release".
    if (FAfterRelease) std::exchange(FAfterRelease, nullptr)();
  }

 private:
  std::vector<std::string>& FCalls;
  std::function<void()> FAfterRelease;
};

class SkinPressTest : public testing::Test {
 protected:
  // Declared in the order they depend on each other: Window binds to the list inside Commands, and
  // Press holds references to both.
  TRecordingCommandTarget Commands;
  TRecordingWindow Window{Commands.Calls};
  TSkinPress Press{Window, Commands};
};

// Each row presses, releases and then reports the button going up. That last call adds nothing for
// the left button, so the lists end with the spot's own action, or with "release" at (100, 200),
// which lies on no spot.
TEST_F(SkinPressTest, ALeftPressDragsFirstAndActsAfterTheRelease) {
  struct Case {
    int x, y;
    std::vector<std::string> calls;
  };
  for (const Case& c : std::initializer_list<Case>{
           {297, 26, {"BeginMoveDrag()", "release", "OpenForum()"}},
           {416, 36, {"BeginMoveDrag()", "release", "RefreshList()"}},
           {520, 15, {"BeginMoveDrag()", "release", "Minimize()"}},
           {520, 50, {"BeginMoveDrag()", "release", "Close()"}},
           {100, 200, {"BeginMoveDrag()", "release"}},
       }) {
    // The fixture serves all rows of the test, so the calls of the row before have to go.
    Commands.Calls.clear();
    Press.Image1MouseDown(TMouseButton::Left, c.x, c.y);
    Window.ReleaseButton();
    Press.Image1MouseUp(TMouseButton::Left);
    EXPECT_EQ(Commands.Calls, c.calls) << c.x << "," << c.y;
  }
}

// No "BeginMoveDrag()" is expected here. On a hot spot the action comes before the menu, because
// the press causes the one and the release the other; off the spots only the menu opens.
TEST_F(SkinPressTest, ARightPressActsAtOnceAndItsReleaseOpensTheMenu) {
  struct Case {
    int x, y;
    std::vector<std::string> calls;
  };
  for (const Case& c : std::initializer_list<Case>{
           {416, 36, {"RefreshList()", "PopupMenuAtPointer()"}},
           {100, 200, {"PopupMenuAtPointer()"}},
       }) {
    Commands.Calls.clear();
    Press.Image1MouseDown(TMouseButton::Right, c.x, c.y);
    Press.Image1MouseUp(TMouseButton::Right);
    EXPECT_EQ(Commands.Calls, c.calls) << c.x << "," << c.y;
  }
}

}  // namespace
}  // namespace tavikon
