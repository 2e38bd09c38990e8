#include "ui/logic/KeptVideoNotices.h"

#include <cmath>

namespace tavikon {
namespace {

// "12.3 MB": millions of bytes, rounded up to a tenth.
std::string SizeText(uint64_t bytes) {
  const uint64_t tenths = bytes / 100000 + (bytes % 100000 != 0);
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " MB";
}

bool IsUtf8Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The title cut after kMaxTitleCharacters characters, with an ellipsis.
std::string ShortTitle(const std::string& title) {
  size_t characters = 0;
  for (size_t at = 0; at < title.size(); ++at) {
    if (IsUtf8Continuation(title[at])) continue;
    if (characters++ == TKeptVideoNotices::kMaxTitleCharacters) return title.substr(0, at) + "…";
  }
  return title;
}

}  // namespace

std::string TKeptVideoNotices::CutLine() const {
  if (FCut == 0) return "";
  const std::string why = FFirstCut.Part == EKeptPart::UpToFullDisk ? "磁盘空间将满，" : "已停止获取，";
  if (FCount == 1) {
    const long seconds = std::lround(FFirstCut.Seconds);
    return "\n" + why + "只保存了前 " + std::to_string(seconds) + " 秒";
  }
  return "\n" + why + "其中 " + std::to_string(FCut) + " 个只保存了一部分";
}

void TKeptVideoNotices::VideoKept(const TKeptVideo& video) {
  if (FCount++ == 0) FFirstTitle = video.TitleUtf8;
  FBytes += video.Bytes;
  if (video.Part != EKeptPart::Whole) {
    if (FCut++ == 0) FFirstCut = video;
  }
  if (FTimerRunning) return;
  FTimerRunning = true;
  FDesktop.StartTimer(kGathering);
}

void TKeptVideoNotices::TimerFired() {
  if (FCount == 0) {
    FTimerRunning = false;
    return;
  }
  const std::string size = "（" + SizeText(FBytes) + "）";
  FDesktop.ShowNotice((FCount == 1 ? "已保存视频：" + ShortTitle(FFirstTitle) + size
                                   : "已保存 " + std::to_string(FCount) + " 个视频" + size) +
                      CutLine());
  FCount = 0;
  FCut = 0;
  FBytes = 0;
  FFirstTitle.clear();
  FDesktop.StartTimer(kQuiet);
}

}  // namespace tavikon
