/*
 * Checks the splash window's opacity and its closing sequence by comparing the exact list of
 * window calls. The one recording window serves both classes, as TTranForm needs only the layering
 * and opacity part of it. Opacities are recorded as decimal text among the method names, so their
 * place in the order is checked too.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/logic/LoginForm.h"
#include "ui/logic/TranForm.h"

namespace tavikon {
namespace {

class TRecordingSplash : public ISplashWindow {
 public:
  std::vector<std::string> Calls;
  void MakeLayered() override { Calls.push_back("MakeLayered"); }
  void SetOpacity(unsigned char alpha) override { Calls.push_back(std::to_string(alpha)); }
  void KeepAbove() override { Calls.push_back("KeepAbove"); }
  void StopTimer() override { Calls.push_back("StopTimer"); }
  void Hide() override { Calls.push_back("Hide"); }
  void Release() override { Calls.push_back("Release"); }
};

TEST(TranForm, StartsLayeredAtFullOpacityWithoutApplyingIt) {
  TRecordingSplash window;
  TTranForm tran(window);
  EXPECT_EQ(tran.AlphaValue(), 255);
  EXPECT_EQ(window.Calls, std::vector<std::string>{"MakeLayered"});
}

// One object runs through all rows, so a rejected value must leave what the row before set: 256
// and -1 leave 128, and 1000 leaves 0. An ignored value must also cause no window call.
TEST(TranForm, AppliesEveryValueInRangeAndIgnoresTheRest) {
  struct Case {
    int value;
    int alphaAfter;
    std::vector<std::string> applied;
  };
  TRecordingSplash window;
  TTranForm tran(window);
  for (const Case& c : std::initializer_list<Case>{
           {128, 128, {"128"}},
           {128, 128, {"128"}},  // the same value is applied again
           {256, 128, {}},
           {-1, 128, {}},
           {0, 0, {"0"}},
           {1000, 0, {}},
           {255, 255, {"255"}},
       }) {
    window.Calls.clear();
    tran.SetAlphaValue(c.value);
    EXPECT_EQ(tran.AlphaValue(), c.alphaAfter) << c.value;
    EXPECT_EQ(window.Calls, c.applied) << c.value;
  }
}

// The calls of construction and FormShow are checked together, as one sequence.
TEST(LoginForm, IsOpaqueBeforeShownAndStaysOnTop) {
  TRecordingSplash window;
  TLoginForm splash(window);
  splash.FormShow();
  EXPECT_EQ(window.Calls, (std::vector<std::string>{"MakeLayered", "255", "KeepAbove"}));
}

TEST(LoginForm, TimerStopsItselfFadesIn26StepsThenHidesAndReleases) {
  TRecordingSplash window;
  TLoginForm splash(window);
  // Drops the calls made during construction, so that only the timer's own remain.
  window.Calls.clear();

  splash.Timer1Timer();
  std::vector<std::string> expected{"StopTimer"};
  // Runs 255, 245 and so on down to 5, which is (255 - 5) / 10 + 1 = 26 steps; 0 is never applied,
  // as Hide follows 5.
  for (int alpha = 255; alpha >= 5; alpha -= 10) expected.push_back(std::to_string(alpha));
  expected.insert(expected.end(), {"Hide", "Release"});
  ASSERT_EQ(expected.size(), 1u + 26u + 2u);
  // Index 0 holds "StopTimer", so the 26th opacity is at index 26.
  EXPECT_EQ(expected[26], "5");
  EXPECT_EQ(window.Calls, expected);
}

}  // namespace
}  // namespace tavikon
