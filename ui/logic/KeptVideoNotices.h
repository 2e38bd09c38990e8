#pragma once
// What the desktop is told when videos enter the URL cache. One video:
// "已保存视频：TITLE（12.3 MB）"; several that come together: one notice that
// counts them, "已保存 3 个视频（45.6 MB）"; a video kept only up to where the
// disk filled or its fetch was stopped adds a line that says so ("磁盘空间将满，
// 只保存了前 600 秒"). Sizes are in megabytes of a
// million bytes, as the list's "Kb" are thousands, rounded up to a tenth so
// that nothing kept reads as empty. Videos kept within a second of the first
// wait for each other, and no two notices come within five seconds: what is
// kept meanwhile is told, counted, when the five seconds are over. A video
// that could not be kept whole is told the same way, after the kept ones:
// "未能保存视频：TITLE（REASON）", the reason cut to a readable length, or
// "未能保存 2 个视频" for several.

#include <chrono>
#include <cstdint>
#include <string>

#include "platform/KeptVideo.h"

namespace tavikon {

// The desktop's side, implemented by the GTK layer; tests record.
class IDesktopNotices {
 public:
  virtual ~IDesktopNotices() = default;
  // Shows a desktop notice with the text; a click on it brings the window
  // up with a fresh list. Nothing shows where the desktop has no notices.
  virtual void ShowNotice(const std::string& textUtf8) = 0;
  // Has TKeptVideoNotices::TimerFired run once, after delay, from the main
  // loop.
  virtual void StartTimer(std::chrono::milliseconds delay) = 0;
};

class TKeptVideoNotices {
 public:
  // How long the first video of a notice waits for others kept with it.
  static constexpr std::chrono::milliseconds kGathering{1000};
  // The least time between two notices.
  static constexpr std::chrono::milliseconds kQuiet{5000};
  // The longest title a notice shows whole, in characters.
  static constexpr size_t kMaxTitleCharacters = 80;
  // The longest reason a notice shows whole, in characters; a longer one
  // keeps its beginning (what failed) and its end (why), the address
  // that usually stands between them left out.
  static constexpr size_t kMaxReasonCharacters = 60;
  static constexpr size_t kReasonHeadCharacters = 24;

  explicit TKeptVideoNotices(IDesktopNotices& desktop) : FDesktop(desktop) {}

  // A video entered the cache (on the main thread).
  void VideoKept(const TKeptVideo& video);
  // A video could not be kept whole (on the main thread).
  void VideoNotKept(const TFailedVideo& video);
  void TimerFired();

 private:
  // The line that says which videos were not kept whole, or "".
  std::string CutLine() const;

  IDesktopNotices& FDesktop;
  // Whether the timer runs: gathering, or quiet after a notice.
  bool FTimerRunning = false;
  // The videos kept since the last notice.
  size_t FCount = 0;
  uint64_t FBytes = 0;
  std::string FFirstTitle;
  // Of them, those kept only in part, and the first such.
  size_t FCut = 0;
  TKeptVideo FFirstCut;
  // The videos given up since the last notice of them.
  size_t FFailedCount = 0;
  TFailedVideo FFirstFailed;
};

}  // namespace tavikon
