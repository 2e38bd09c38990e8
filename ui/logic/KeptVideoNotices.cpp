#include "ui/logic/KeptVideoNotices.h"

#include <cmath>
#include <vector>

namespace tavikon {
namespace {

// "12.3 MB": millions of bytes, rounded up to a tenth.
std::string SizeText(uint64_t bytes) {
  const uint64_t tenths = bytes / 100000 + (bytes % 100000 != 0);
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " MB";
}

bool IsUtf8Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The text cut after `most` characters, with an ellipsis.
std::string Shortened(const std::string& text, size_t most) {
  size_t characters = 0;
  for (size_t at = 0; at < text.size(); ++at) {
    if (IsUtf8Continuation(text[at])) continue;
    if (characters++ == most) return text.substr(0, at) + "…";
  }
  return text;
}

std::string ShortTitle(const std::string& title) { return Shortened(title, TKeptVideoNotices::kMaxTitleCharacters); }

// The reason whole up to kMaxReasonCharacters characters; a longer one as
// its first kReasonHeadCharacters, an ellipsis and as many of its last as
// make up the length.
std::string ShortReason(const std::string& reason) {
  std::vector<size_t> starts;  // where each character begins
  for (size_t at = 0; at < reason.size(); ++at)
    if (!IsUtf8Continuation(reason[at])) starts.push_back(at);
  constexpr size_t most = TKeptVideoNotices::kMaxReasonCharacters, head = TKeptVideoNotices::kReasonHeadCharacters;
  if (starts.size() <= most) return reason;
  return reason.substr(0, starts[head]) + "…" + reason.substr(starts[starts.size() - (most - head - 1)]);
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

void TKeptVideoNotices::VideoNotKept(const TFailedVideo& video) {
  if (FFailedCount++ == 0) FFirstFailed = video;
  if (FTimerRunning) return;
  FTimerRunning = true;
  FDesktop.StartTimer(kGathering);
}

void TKeptVideoNotices::TimerFired() {
  if (FCount == 0 && FFailedCount == 0) {
    FTimerRunning = false;
    return;
  }
  if (FCount == 0) {
    // What was kept goes first; what failed has the next notice.
    FDesktop.ShowNotice(FFailedCount == 1 ? "未能保存视频：" + ShortTitle(FFirstFailed.TitleUtf8) + "（" +
                                                ShortReason(FFirstFailed.Reason) + "）"
                                          : "未能保存 " + std::to_string(FFailedCount) + " 个视频");
    FFailedCount = 0;
    FFirstFailed = {};
    FDesktop.StartTimer(kQuiet);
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
