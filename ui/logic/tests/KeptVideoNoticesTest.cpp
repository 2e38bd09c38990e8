#include "ui/logic/KeptVideoNotices.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace tavikon {
namespace {

// Records notices and timers in one list, so their order shows.
class TRecordingDesktop : public IDesktopNotices {
 public:
  void ShowNotice(const std::string& text) override { Calls.push_back(text); }
  void StartTimer(std::chrono::milliseconds delay) override {
    Calls.push_back("timer " + std::to_string(delay.count()));
  }
  std::vector<std::string> Calls;
};

class KeptVideoNoticesTest : public testing::Test {
 protected:
  // The calls since the last look.
  std::vector<std::string> Taken() { return std::exchange(Desktop.Calls, {}); }
  TRecordingDesktop Desktop;
  TKeptVideoNotices Notices{Desktop};
};

using Calls = std::vector<std::string>;

TEST_F(KeptVideoNoticesTest, OneVideoIsToldByTitleAndSize) {
  struct Case {
    std::string Title;
    uint64_t Bytes;
    std::string Notice;
  };
  std::string chinese100;
  for (int i = 0; i < 100; ++i) chinese100 += "视";
  std::string chinese80;
  for (int i = 0; i < 80; ++i) chinese80 += "视";
  for (const Case& c : std::initializer_list<Case>{
           {"某视频标题", 12300000, "已保存视频：某视频标题（12.3 MB）"},
           {"a.mp4", 12300001, "已保存视频：a.mp4（12.4 MB）"},
           {"a.mp4", 1048576, "已保存视频：a.mp4（1.1 MB）"},
           {"a.mp4", 1, "已保存视频：a.mp4（0.1 MB）"},
           {"a.mp4", 2000000000, "已保存视频：a.mp4（2000.0 MB）"},
           {chinese100, 100000, "已保存视频：" + chinese80 + "…（0.1 MB）"},
       }) {
    Notices.VideoKept({c.Title, c.Bytes});
    EXPECT_EQ(Taken(), Calls{"timer 1000"});
    Notices.TimerFired();
    EXPECT_EQ(Taken(), (Calls{c.Notice, "timer 5000"}));
    Notices.TimerFired();
    EXPECT_EQ(Taken(), Calls{});
  }
}

TEST_F(KeptVideoNoticesTest, AVideoKeptOnlyInPartSaysWhereItStopped) {
  struct Case {
    std::vector<TKeptVideo> Kept;
    std::string Notice;
  };
  for (const Case& c : std::initializer_list<Case>{
           {{{"某视频标题", 12300000, EKeptPart::UpToFullDisk, 600.4}},
            "已保存视频：某视频标题（12.3 MB）\n磁盘空间将满，只保存了前 600 秒"},
           {{{"a", 1000000, EKeptPart::UpToStop, 41.6}}, "已保存视频：a（1.0 MB）\n已停止获取，只保存了前 42 秒"},
           {{{"a", 1000000}, {"b", 2000000, EKeptPart::UpToFullDisk, 8}, {"c", 3000000, EKeptPart::UpToFullDisk, 9}},
            "已保存 3 个视频（6.0 MB）\n磁盘空间将满，其中 2 个只保存了一部分"},
       }) {
    for (const TKeptVideo& video : c.Kept) Notices.VideoKept(video);
    Notices.TimerFired();
    EXPECT_EQ(Taken(), (Calls{"timer 1000", c.Notice, "timer 5000"}));
    // The next notice is of what comes next alone.
    Notices.TimerFired();
    Notices.VideoKept({"d", 100000});
    Notices.TimerFired();
    EXPECT_EQ(Taken(), (Calls{"timer 1000", "已保存视频：d（0.1 MB）", "timer 5000"}));
    Notices.TimerFired();
  }
}

TEST_F(KeptVideoNoticesTest, VideosKeptTogetherOrDuringTheQuietAreCounted) {
  Notices.VideoKept({"a", 1000000});
  Notices.VideoKept({"b", 2000000});
  Notices.VideoKept({"c", 3000001});
  EXPECT_EQ(Taken(), Calls{"timer 1000"});
  Notices.TimerFired();
  EXPECT_EQ(Taken(), (Calls{"已保存 3 个视频（6.1 MB）", "timer 5000"}));

  // Within the quiet time: told when it is over, and quiet follows again.
  Notices.VideoKept({"d", 500000});
  Notices.VideoKept({"e", 500000});
  EXPECT_EQ(Taken(), Calls{});
  Notices.TimerFired();
  EXPECT_EQ(Taken(), (Calls{"已保存 2 个视频（1.0 MB）", "timer 5000"}));
  Notices.VideoKept({"f", 500000});
  Notices.TimerFired();
  EXPECT_EQ(Taken(), (Calls{"已保存视频：f（0.5 MB）", "timer 5000"}));

  // Quiet over with nothing kept: the next video waits only to gather.
  Notices.TimerFired();
  Notices.VideoKept({"g", 500000});
  EXPECT_EQ(Taken(), Calls{"timer 1000"});
}

TEST_F(KeptVideoNoticesTest, AVideoNotKeptIsToldByTitleAndAShortReason) {
  struct Case {
    std::string Title;
    std::string Reason;
    std::string Notice;
  };
  const std::string address(100, 'x');
  for (const Case& c : std::initializer_list<Case>{
           {"某视频标题", "live stream (no EXT-X-ENDLIST)", "未能保存视频：某视频标题（live stream (no EXT-X-ENDLIST)）"},
           // What failed and why stay; the address between them goes.
           {"video", "segment 6 of the video: http://" + address + "/seg5.ts: the server answered 404",
            "未能保存视频：video（segment 6 of the video: …xx/seg5.ts: the server answered 404）"},
           // Characters are counted, not bytes.
           {"t", "不能" + std::string(58, 'x'), "未能保存视频：t（不能" + std::string(58, 'x') + "）"},
           {"t", "不能" + std::string(59, 'x'), "未能保存视频：t（不能" + std::string(22, 'x') + "…" + std::string(35, 'x') + "）"},
       }) {
    Notices.VideoNotKept({c.Title, c.Reason});
    EXPECT_EQ(Taken(), Calls{"timer 1000"});
    Notices.TimerFired();
    EXPECT_EQ(Taken(), (Calls{c.Notice, "timer 5000"}));
    Notices.TimerFired();
    EXPECT_EQ(Taken(), Calls{});
  }
}

// Failures keep to the same pace as kept videos: what was kept is told
// first, the failures at the end of the quiet after it, counted when they
// are several.
TEST_F(KeptVideoNoticesTest, VideosNotKeptWaitTheirTurnAndAreCounted) {
  Notices.VideoNotKept({"a", "HTTP 404"});
  Notices.VideoKept({"b", 1000000});
  EXPECT_EQ(Taken(), Calls{"timer 1000"});
  Notices.TimerFired();
  EXPECT_EQ(Taken(), (Calls{"已保存视频：b（1.0 MB）", "timer 5000"}));
  Notices.VideoNotKept({"c", "DRM"});
  Notices.TimerFired();
  EXPECT_EQ(Taken(), (Calls{"未能保存 2 个视频", "timer 5000"}));
  Notices.TimerFired();
  EXPECT_EQ(Taken(), Calls{});
}

}  // namespace
}  // namespace tavikon
