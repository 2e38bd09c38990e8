#include <gtest/gtest.h>

#include <vector>

#include "pages/tests/RecordingCommandTarget.h"
#include "gtk/MainWindow.h"
#include "ui/logic/TypeMenu.h"

namespace tavikon {
namespace {

class MainWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display"; }

  void SetUp() override {
    Window.SetOnMenuItemClick([this](TMenuItemId id) {
      Clicks.push_back(id);
      Menu.Click(id);
    });
  }

  TGtkMainWindow Window{"/tmp/"};
  TRecordingCommandTarget Commands;
  TTypeMenu Menu{Window.FilterControls(), Commands};
  std::vector<TMenuItemId> Clicks;
};

TEST_F(MainWindowTest, TheHiddenControlsStartWithTheScansSettings) {
  const TFilterSettings shown = Window.FilterControls().FilterSettings();
  const TFilterSettings start;
  EXPECT_EQ(shown.TypeFilterOn, start.TypeFilterOn);
  EXPECT_EQ(shown.Extension, start.Extension);
  EXPECT_EQ(shown.AllTypes, start.AllTypes);
  EXPECT_EQ(shown.SizeFilterOn, start.SizeFilterOn);
  EXPECT_EQ(shown.MinimumSizeKb, start.MinimumSizeKb);
  EXPECT_EQ(shown.YouTubeFilterOn, start.YouTubeFilterOn);
  // Every video type, as the scan starts with it; no other type is checked.
  for (const TMenuItem& item : PopupMenuItems()) {
    if (item.IsTypeItem()) {
      EXPECT_EQ(Window.PopupMenu1().Checked(item.Id), item.Id == TMenuItemId::DS9) << item.Name;
    }
  }
  EXPECT_STREQ(gtk_menu_item_get_label(Window.PopupMenu1().Item(TMenuItemId::N1)), "刷新视频(_F)");
}

TEST_F(MainWindowTest, ChoosingATypeRunsItsHandlerOnceAndLeavesOneMark) {
  struct Case {
    TMenuItemId item;
    std::string extension;
    bool allTypes;
  };
  // DS9 again at the end: choosing the checked item keeps its mark.
  for (const Case& c : std::initializer_list<Case>{
           {TMenuItemId::DS4, "mp3", false},
           {TMenuItemId::DS5, "*", true},
           {TMenuItemId::DS1, "flv", false},
           {TMenuItemId::DS9, kAllVideoExtensions, false},
           {TMenuItemId::DS9, kAllVideoExtensions, false},
       }) {
    Clicks.clear();
    Commands.Calls.clear();
    // As a user's choice does: GTK flips the mark, then the item activates.
    gtk_menu_item_activate(Window.PopupMenu1().Item(c.item));
    // The marks the handler clears and sets must not count as choices.
    EXPECT_EQ(Clicks, std::vector<TMenuItemId>{c.item});
    EXPECT_EQ(Commands.Calls, std::vector<std::string>{"RefreshList()"});
    for (const TMenuItem& item : PopupMenuItems()) {
      if (item.IsTypeItem()) {
        EXPECT_EQ(Window.PopupMenu1().Checked(item.Id), item.Id == c.item) << item.Name;
      }
    }
    const TFilterSettings settings = Window.FilterControls().FilterSettings();
    EXPECT_EQ(settings.Extension, c.extension);
    EXPECT_EQ(settings.AllTypes, c.allTypes);
  }
}

}  // namespace
}  // namespace tavikon
