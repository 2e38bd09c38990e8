#include "ui/logic/TypeMenu.h"

#include <gtest/gtest.h>

#include "pages/tests/RecordingCommandTarget.h"
#include "platform/Gbk.h"

namespace tavikon {
namespace {

const std::vector<TMenuItemId> kTypeItems{TMenuItemId::DS1, TMenuItemId::DS2, TMenuItemId::DS3,
                                          TMenuItemId::DS4, TMenuItemId::DS6, TMenuItemId::DS5};

TEST(TypeMenu, ItemsInDisplayOrderWithTheirCaptions) {
  std::vector<std::string> shown;
  for (const TMenuItem& item : PopupMenuItems()) shown.push_back(item.Name + " " + GbkToUtf8(item.Caption));
  EXPECT_EQ(shown, (std::vector<std::string>{"N1 刷新视频(&F)", "N2 下载类型(&T)", "DS1 FLV视频文件",
                                             "DS2 Flash文件", "DS3 WMA音频文件", "DS4 MP3音频文件",
                                             "DS6 WMV视频文件", "DS5 全部文件"}));
}

TEST(TypeMenu, ATypeChoiceChecksItAloneSetsTheFilterAndRescans) {
  struct Case {
    TMenuItemId item;
    std::string extension;
    bool allTypes;
  };
  TFilterSettings filter;
  TRecordingCommandTarget commands;
  TTypeMenu menu(filter, commands);
  EXPECT_TRUE(menu.Checked(TMenuItemId::DS1));

  // DS1 last: choosing the type that is checked already rescans all the same.
  for (const Case& c : std::initializer_list<Case>{
           {TMenuItemId::DS4, "mp3", false},
           {TMenuItemId::DS5, "*", true},
           {TMenuItemId::DS2, "swf", false},
           {TMenuItemId::DS3, "wma", false},
           {TMenuItemId::DS6, "wmv", false},
           {TMenuItemId::DS1, "flv", false},
           {TMenuItemId::DS1, "flv", false},
       }) {
    commands.Calls.clear();
    menu.Click(c.item);
    for (TMenuItemId other : kTypeItems) EXPECT_EQ(menu.Checked(other), other == c.item);
    EXPECT_EQ(filter.Extension, c.extension);
    EXPECT_EQ(filter.AllTypes, c.allTypes);
    EXPECT_EQ(commands.Calls, std::vector<std::string>{"RefreshList()"});
  }
}

TEST(TypeMenu, RefreshRescansWithoutChangingTheType) {
  TFilterSettings filter;
  TRecordingCommandTarget commands;
  TTypeMenu menu(filter, commands);
  menu.Click(TMenuItemId::DS4);
  commands.Calls.clear();

  menu.Click(TMenuItemId::N1);
  menu.Click(TMenuItemId::N2);
  EXPECT_EQ(commands.Calls, std::vector<std::string>{"RefreshList()"});
  EXPECT_TRUE(menu.Checked(TMenuItemId::DS4));
  EXPECT_EQ(filter.Extension, "mp3");
}

}  // namespace
}  // namespace tavikon
