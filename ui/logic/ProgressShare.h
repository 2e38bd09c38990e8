#pragma once
// The skin's progress bar and the window's title, shared between the
// program's own tasks (a save, a download, a refresh waiting for a
// recording), which reach them through Bar() and Title(), and the videos
// fetched whole from their manifests in the background, which show through
// ShowFollows. A task comes first: while it moves the bar the follows leave
// the bar alone, and the title names the follows before the task's own
// text. When the follows end, bar and title are as the tasks left them.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/Shell.h"

namespace tavikon {

class TProgressShare {
 public:
  using TClock = std::function<std::chrono::steady_clock::time_point()>;
  // A task uses the bar from when it last moved it until it has left it
  // alone this long: saves and downloads move it many times a second.
  static constexpr std::chrono::seconds kTaskIdle{2};

  TProgressShare(IProgressBar& bar, ITitle& title, TClock clock = std::chrono::steady_clock::now);
  TProgressShare(const TProgressShare&) = delete;
  TProgressShare& operator=(const TProgressShare&) = delete;

  IProgressBar& Bar() { return FTaskBar; }
  ITitle& Title() { return FTaskTitle; }

  // count follows run, fetched to the share done (0 to 1) between them; a
  // count of 0: they all ended.
  void ShowFollows(size_t count, double done);

 private:
  class TTaskBar : public IProgressBar {
   public:
    explicit TTaskBar(TProgressShare& share) : FShare(share) {}
    void SetRange(int64_t min, int64_t max) override;
    void SetPosition(int64_t position) override;
    void Pulse() override;

   private:
    TProgressShare& FShare;
  };
  class TTaskTitle : public ITitle {
   public:
    explicit TTaskTitle(TProgressShare& share) : FShare(share) {}
    void SetTitle(const std::string& textUtf8) override;

   private:
    TProgressShare& FShare;
  };
  void TaskMovedBar();
  void ShowTitle();

  IProgressBar& FBar;
  ITitle& FTitle;
  TClock FClock;
  TTaskBar FTaskBar{*this};
  TTaskTitle FTaskTitle{*this};
  // What the tasks last set.
  int64_t FMin = 0, FMax = 0, FPosition = 0;
  std::string FText;
  std::chrono::steady_clock::time_point FTaskMoved{};
  bool FTaskEverMoved = false;
  // What the follows show: their text ("" when none run), and whether the
  // bar is theirs at the moment.
  std::string FFollowText;
  bool FFollowBar = false;
  int64_t FFollowPercent = -1;
};

}  // namespace tavikon
