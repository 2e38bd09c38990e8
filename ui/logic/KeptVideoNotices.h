#pragma once
// What the desktop is told when videos enter the URL cache. One video:
// "已保存视频：TITLE（12.3 MB）"; several that come together: one notice that
// counts them, "已保存 3 个视频（45.6 MB）"; a video kept only up to where the
// disk filled or its fetch was stopped adds a line that says so ("磁盘空间将满，
// 只保存了前 600 秒"). Sizes are in megabytes of a
// million bytes, as the list's "Kb" are thousands, rounded up to a tenth so
// that nothing kept reads as empty. Videos kept within a second of the first
// wait for each other, and no two notices come within five seconds: what is
// kept meanwhile is told, counted, when the five seconds are over.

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

  explicit TKeptVideoNotices(IDesktopNotices& desktop) : FDesktop(desktop) {}

  // A video entered the cache (on the main thread).
  void VideoKept(const TKeptVideo& video);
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
};

}  // namespace tavikon
