/*
 * Lets the program's tasks and the background follows share one bar and one title. Task calls come
 * in through two small adapters, which record each value in the share before passing it on, so
 * that ShowFollows can put the tasks' state back once no follow is left. FFollowBar says whose
 * range the bar holds, and the clock decides when a quiet task gives the bar up.
 */
#include "ui/logic/ProgressShare.h"

#include <algorithm>
#include <cmath>

namespace tavikon {

TProgressShare::TProgressShare(IProgressBar& bar, ITitle& title, TClock clock)
    : FBar(bar), FTitle(title), FClock(std::move(clock)) {}

void TProgressShare::TTaskBar::SetRange(int64_t min, int64_t max) {
  FShare.FMin = min;
  FShare.FMax = max;
  FShare.TaskMovedBar();
  FShare.FBar.SetRange(min, max);
}

void TProgressShare::TTaskBar::SetPosition(int64_t position) {
  FShare.FPosition = position;
  // A task that set no range since the follows drew the bar moves it in
  // its own.
  if (FShare.FFollowBar) FShare.FBar.SetRange(FShare.FMin, FShare.FMax);
  // Must come after the test above, because it clears FFollowBar.
  FShare.TaskMovedBar();
  FShare.FBar.SetPosition(position);
}

void TProgressShare::TTaskBar::Pulse() {
  FShare.TaskMovedBar();
  FShare.FBar.Pulse();
}

void TProgressShare::TTaskTitle::SetTitle(const std::string& textUtf8) {
  FShare.FText = textUtf8;
  FShare.ShowTitle();
}

void TProgressShare::TaskMovedBar() {
  FTaskMoved = FClock();
  FTaskEverMoved = true;
  FFollowBar = false;
  // No percent equals -1, so the follows set the position again when they next take the bar, even
  // at an unchanged percent.
  FFollowPercent = -1;
}

void TProgressShare::ShowTitle() {
  FTitle.SetTitle(FFollowText.empty() ? FText : FFollowText + " - " + FText);
}

void TProgressShare::ShowFollows(size_t count, double done) {
  if (count == 0) {
    if (FFollowText.empty()) return;
    FFollowText.clear();
    ShowTitle();
    // If a task moved the bar last, its values are already on it and nothing needs restoring.
    if (FFollowBar) {
      FBar.SetRange(FMin, FMax);
      FBar.SetPosition(FPosition);
    }
    FFollowBar = false;
    FFollowPercent = -1;
    return;
  }
  // Rounds down, so 0.427 shows 42. A share of 2.0 is held at 100, -1.0 at 0, and NaN counts as 0
  // because llround has no defined result for it.
  const int64_t percent = std::isfinite(done) ? std::clamp<int64_t>(std::llround(std::floor(done * 100)), 0, 100) : 0;
  std::string text = count == 1 ? "正在获取视频 " : "正在获取 " + std::to_string(count) + " 个视频 ";
  text += std::to_string(percent) + "%";
  if (text != FFollowText) {
    FFollowText = text;
    ShowTitle();
  }
  // Only the bar waits for the task to go idle; the title was already updated above.
  if (FTaskEverMoved && FClock() - FTaskMoved < kTaskIdle) return;
  if (!FFollowBar) FBar.SetRange(0, 100);
  FFollowBar = true;
  if (percent != FFollowPercent) FBar.SetPosition(percent);
  FFollowPercent = percent;
}

}  // namespace tavikon
