#include "ui/logic/VideoFullscreen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavikon {
namespace {

// A stage whose skin lies where the test puts it; covering the monitor
// moves the skin's window to the screen's corner, as a window manager does
// with a window it makes fullscreen.
class TRecordingStage : public IFullscreenStage {
 public:
  TScreenPoint SkinOrigin() const override { return Origin; }
  void CoverMonitor() override {
    Calls.push_back("cover");
    Origin = {0, 0};
  }
  void BackIntoSkin(TScreenPoint origin) override {
    Calls.push_back("skin at " + std::to_string(origin.X) + "," + std::to_string(origin.Y));
    Origin = origin;
  }
  TScreenPoint Origin{237, 184};
  std::vector<std::string> Calls;
};

TEST(VideoFullscreenTest, TheSkinComesBackWhereItWasAndTakesNoInputMeanwhile) {
  TRecordingStage stage;
  TVideoFullscreen fullscreen(stage);
  fullscreen.Leave();
  EXPECT_TRUE(stage.Calls.empty());
  EXPECT_TRUE(fullscreen.SkinTakesInput());

  fullscreen.Enter();
  EXPECT_FALSE(fullscreen.SkinTakesInput());
  fullscreen.Enter();
  fullscreen.Leave();
  fullscreen.Leave();
  EXPECT_TRUE(fullscreen.SkinTakesInput());
  EXPECT_EQ(stage.Calls, (std::vector<std::string>{"cover", "skin at 237,184"}));

  // Moved since: the next round keeps the new place.
  stage.Origin = {10, 20};
  fullscreen.Enter();
  fullscreen.Leave();
  EXPECT_EQ(stage.Calls.back(), "skin at 10,20");
}

}  // namespace
}  // namespace tavikon
