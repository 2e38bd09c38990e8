/*
 * Checks the type menu's items and what a click on one does. A click goes through TTypeMenu to a
 * fake set of controls and to a recording command target, and both write into one list of calls.
 * Comparing that list shows the order across the two, which separate logs could not. The list is
 * cleared just before the clicks under test.
 */
#include "ui/logic/TypeMenu.h"

#include <gtest/gtest.h>

#include <map>

#include "cache/ScanFilter.h"
#include "pages/tests/RecordingCommandTarget.h"
#include "platform/Gb18030.h"

namespace tavikon {
namespace {

// The items that exclude one another, without N1 and N2, which choose no type. The loop over them
// proves that a choice leaves a single mark.
const std::vector<TMenuItemId> kTypeItems{TMenuItemId::DS1, TMenuItemId::DS2, TMenuItemId::DS3,
                                          TMenuItemId::DS4, TMenuItemId::DS6, TMenuItemId::DS7,
                                          TMenuItemId::DS8, TMenuItemId::DS9, TMenuItemId::DS5};

// The menu's check marks and extEdit as the window holds them, starting as
// the program starts. Setting a mark or the text is logged with the
// commands, so the order of choice and rescan shows.
class TFakeTypeControls : public ITypeMenuControls {
 public:
  // The log belongs to the command target, so the target must be declared before these controls
  // and outlive them.
  explicit TFakeTypeControls(std::vector<std::string>& calls) : FCalls(calls) {}
  std::map<TMenuItemId, bool> Checked{{TMenuItemId::DS9, true}};
  std::string ExtEdit = kAllVideoExtensions;

  void SetChecked(TMenuItemId id, bool checked) override {
    Checked[id] = checked;
    // Clearing a mark is not logged, so a choice gives one "Check" however many other marks are
    // taken away.
    if (checked) FCalls.push_back("Check");
  }
  void SetExtEditText(const std::string& textGb18030) override {
    ExtEdit = textGb18030;
    FCalls.push_back("ExtEdit " + textGb18030);
  }

 private:
  std::vector<std::string>& FCalls;
};

TEST(TypeMenu, ItemsInDisplayOrderWithTheirCaptions) {
  std::vector<std::string> shown;
  for (const TMenuItem& item : PopupMenuItems()) shown.push_back(item.Name + " " + Gb18030ToUtf8(item.Caption));
  EXPECT_EQ(shown, (std::vector<std::string>{"N1 刷新视频(&F)", "N2 下载类型(&T)", "DS1 FLV视频文件",
                                             "DS2 Flash文件", "DS3 WMA音频文件", "DS4 MP3音频文件",
                                             "DS6 WMV视频文件", "DS7 MP4视频文件", "DS8 WebM视频文件",
                                             "DS9 全部视频文件", "DS5 全部文件"}));
}

TEST(TypeMenu, ATypeChoiceChecksItAloneSetsExtEditThenRescans) {
  struct Case {
    TMenuItemId item;
    std::string extension;
  };
  TRecordingCommandTarget commands;
  TFakeTypeControls controls(commands.Calls);
  TTypeMenu menu(controls, commands);

  // DS9 last: choosing the type that is checked already rescans all the same.
  for (const Case& c : std::initializer_list<Case>{
           {TMenuItemId::DS9, kAllVideoExtensions},
           {TMenuItemId::DS4, "mp3"},
           {TMenuItemId::DS5, "*"},
           {TMenuItemId::DS2, "swf"},
           {TMenuItemId::DS3, "wma"},
           {TMenuItemId::DS6, "wmv"},
           {TMenuItemId::DS7, "mp4"},
           {TMenuItemId::DS8, "webm"},
           {TMenuItemId::DS1, "flv"},
           {TMenuItemId::DS9, kAllVideoExtensions},
           {TMenuItemId::DS9, kAllVideoExtensions},
       }) {
    commands.Calls.clear();
    menu.Click(c.item);
    // An item that was never touched has no entry yet; the lookup creates it as false, which
    // counts as unchecked.
    for (TMenuItemId other : kTypeItems) EXPECT_EQ(controls.Checked[other], other == c.item) << c.extension;
    EXPECT_EQ(controls.ExtEdit, c.extension);
    EXPECT_EQ(commands.Calls, (std::vector<std::string>{"Check", "ExtEdit " + c.extension, "RefreshList()"}));
  }
}

TEST(TypeMenu, RefreshRescansWithoutChangingTheType) {
  TRecordingCommandTarget commands;
  TFakeTypeControls controls(commands.Calls);
  TTypeMenu menu(controls, commands);
  menu.Click(TMenuItemId::DS4);
  commands.Calls.clear();

  menu.Click(TMenuItemId::N1);
  menu.Click(TMenuItemId::N2);
  // Of the two clicks only one may rescan, and neither may log a mark or a text.
  EXPECT_EQ(commands.Calls, std::vector<std::string>{"RefreshList()"});
  EXPECT_TRUE(controls.Checked[TMenuItemId::DS4]);
  EXPECT_EQ(controls.ExtEdit, "mp3");
}

}  // namespace
}  // namespace tavikon
