// The bar and the title shared by the program's tasks and the follows.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ui/logic/ProgressShare.h"

namespace tavikon {
namespace {

using namespace std::chrono_literals;

// What the user sees: the bar's fraction, as the GTK bar computes it, and
// the title.
class TScreen : public IProgressBar, public ITitle {
 public:
  void SetRange(int64_t min, int64_t max) override { Min = min, Max = max; }
  void SetPosition(int64_t position) override { Position = position; }
  void Pulse() override { ++Pulses; }
  void SetTitle(const std::string& text) override { Title = text; }
  double Fraction() const { return Max > Min ? double(std::clamp(Position, Min, Max) - Min) / double(Max - Min) : 0; }
  int64_t Min = 0, Max = 0, Position = 0;
  int Pulses = 0;
  std::string Title;
};

TEST(ProgressShareTest, FollowsShowWhereNoTaskMovesTheBarAndLeaveAllAsItWas) {
  TScreen screen;
  auto now = std::chrono::steady_clock::time_point() + 1h;
  TProgressShare share(screen, screen, [&] { return now; });
  share.Title().SetTitle("Tavikon");

  share.ShowFollows(1, 0.427);
  EXPECT_EQ(screen.Title, "正在获取视频 42% - Tavikon");
  EXPECT_DOUBLE_EQ(screen.Fraction(), 0.42);
  share.ShowFollows(2, 0.5);
  EXPECT_EQ(screen.Title, "正在获取 2 个视频 50% - Tavikon");

  // A save starts: the bar is its own while it moves it, and a while after.
  share.Title().SetTitle("正在保存");
  share.Bar().SetRange(0, 1000);
  share.Bar().SetPosition(250);
  share.ShowFollows(1, 0.9);
  EXPECT_DOUBLE_EQ(screen.Fraction(), 0.25);
  EXPECT_EQ(screen.Title, "正在获取视频 90% - 正在保存");
  share.Bar().SetPosition(1000);
  share.Title().SetTitle("保存完毕");
  now += 1s;
  share.ShowFollows(1, 0.95);
  EXPECT_DOUBLE_EQ(screen.Fraction(), 1.0);
  now += TProgressShare::kTaskIdle;
  share.ShowFollows(1, 0.96);
  EXPECT_DOUBLE_EQ(screen.Fraction(), 0.96);
  EXPECT_EQ(screen.Title, "正在获取视频 96% - 保存完毕");

  // A task that moves the bar again gets it back in its own range.
  share.Bar().SetPosition(500);
  EXPECT_DOUBLE_EQ(screen.Fraction(), 0.5);
  share.Bar().SetPosition(1000);
  now += TProgressShare::kTaskIdle;
  share.ShowFollows(1, 0.99);
  EXPECT_DOUBLE_EQ(screen.Fraction(), 0.99);

  // The follows end: the bar and the title the save left.
  share.ShowFollows(0, 0);
  EXPECT_EQ(screen.Title, "保存完毕");
  EXPECT_DOUBLE_EQ(screen.Fraction(), 1.0);
}

TEST(ProgressShareTest, WithoutTasksTheBarEndsEmptyAndOddFiguresStayInRange) {
  TScreen screen;
  TProgressShare share(screen, screen);
  share.Title().SetTitle("Tavikon");
  for (double done : {-1.0, 2.0, std::nan("")}) {
    share.ShowFollows(1, done);
    EXPECT_GE(screen.Fraction(), 0);
    EXPECT_LE(screen.Fraction(), 1);
  }
  share.ShowFollows(0, 0);
  EXPECT_EQ(screen.Title, "Tavikon");
  EXPECT_EQ(screen.Fraction(), 0);
}

}  // namespace
}  // namespace tavikon
